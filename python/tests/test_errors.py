"""Failed tellings: every kind of error with its place and its parts, the same report as
taxoprobe-tell's, the knowledge base usable after each, and callbacks that raise."""

import pytest

import corrax

DEEP = "(" * 1500 + "<N>" + ")" * 1500

# Each case: the texts told in turn (named "-e #1", "-e #2", ... as taxoprobe-tell names its
# -e texts), the fact budget, then what the error says: its kind, where (source, line,
# column), what was being told, and the fact that set off a failing rule.
CASES = {
    "knowledge grammar": (
        ["dog IS1 mammal ◊\nmammal IS1 animal\n"], None,
        "knowledge_grammar", ("-e #1", 2, 1), "none", None,
    ),
    "told fact": (
        ["dog IS1 mammal ◊\n\ndog HAS1 tail ◊"], None,
        "fact", ("-e #1", 3, 1), "fact", None,
    ),
    "consequent of a transform": (
        ["<X> IS1 <N> {={ <M> n= <N> - 5 }=} -> <X> IS2 <M> ◊", "rex IS1 3 ◊"], None,
        "fact", ("-e #1", 1, 1), "rule", "rex IS1 3",
    ),
    "condition that does not parse": (
        ["cat IS1 4 ◊\n  <X> IS1 <Y> {?{ <Y> >> 3 }?} -> <X> IS4 <Y> ◊", "rex IS1 5 ◊"], None,
        "condition", ("-e #1", 2, 3), "rule", "cat IS1 4",  # rules of a text go first
    ),
    "condition on a word": (
        ["<X> IS1 <N> {?{ <N> > 3 }?} -> <X> IS2 <N> ◊", "rex IS1 3 ◊ rex IS1 abc ◊"], None,
        "condition", ("-e #1", 1, 1), "rule", "rex IS1 abc",
    ),
    "transform of a word": (
        ["<X> IS1 <N> {={ <M> n= <N> * 2 }=} -> <X> IS2 <M> ◊", "rex IS1 abc ◊"], None,
        "transform", ("-e #1", 1, 1), "rule", "rex IS1 abc",
    ),
    "nesting": (
        [f"<X> IS1 <N> {{={{ <M> n= {DEEP} }}=}} -> <X> IS2 <M> ◊", "rex IS1 3 ◊"], None,
        "nesting", ("-e #1", 1, 1), "rule", "rex IS1 3",
    ),
    "fact limit": (
        ["<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊", "a IS1 b ◊ b IS1 c ◊ c IS1 d ◊"], 4,
        "fact_limit", ("-e #1", 1, 1), "rule", None,
    ),
}


def tell_all(kb, texts):
    for number, text in enumerate(texts, 1):
        kb.tell(text, source=f"-e #{number}")


@pytest.mark.parametrize("texts, max_facts, kind, place, sentence_kind, set_off_by",
                         CASES.values(), ids=CASES.keys())
def test_an_error_says_what_and_where(texts, max_facts, kind, place, sentence_kind, set_off_by,
                                      tell_program):
    kb = corrax.KnowledgeBase(max_facts=max_facts)
    with pytest.raises(corrax.Error) as caught:
        tell_all(kb, texts)
    e = caught.value
    assert isinstance(e, ValueError)
    assert (e.kind, (e.source, e.line, e.column), e.sentence_kind) == (kind, place, sentence_kind)
    if set_off_by is not None:
        assert e.set_off_by == set_off_by
    if sentence_kind == "none":
        assert e.sentence == ""
    else:
        assert e.sentence.endswith("◊") and e.sentence in texts[0]
    # the report is the program's, word for word, and ends in the engine's message; the
    # program may add help lines after it
    limit = [] if max_facts is None else ["--max-facts", str(max_facts)]
    program = tell_program(*limit, *[arg for text in texts for arg in ("-e", text)])
    assert program.returncode == 1
    report = f"taxoprobe-tell: {e}\n"
    assert program.stderr.startswith(report)
    assert all(line.startswith("help: ") for line in program.stderr[len(report):].splitlines())
    assert str(e).endswith(e.message)


@pytest.mark.parametrize(
    "texts", [c[0] for c in CASES.values() if c[1] is None],
    ids=[name for name, c in CASES.items() if c[1] is None],
)
def test_a_knowledge_base_is_usable_after_an_error(texts):
    kb = corrax.KnowledgeBase()
    kb.tell("<X> IS7 <Y> -> <Y> IS7 <Z> -> <X> IS7 <Z> ◊ a IS7 b ◊")
    with pytest.raises(corrax.Error) as caught:
        tell_all(kb, texts)
    kept = kb.facts()
    assert len(kb) == len(kept) >= 1 + caught.value.stored_facts
    # what was stored stays, and the rules told before the error still fire
    kb.tell("b IS7 c ◊")
    assert [f.text for f in kb.ask("a IS7 <Y>")] == ["a IS7 b", "a IS7 c"]
    assert kept == kb.facts()[: len(kept)]


def test_a_full_knowledge_base_still_answers_and_takes_what_it_knows():
    kb = corrax.KnowledgeBase(max_facts=3)
    kb.tell("<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊")
    with pytest.raises(corrax.Error) as caught:
        kb.tell("a IS1 b ◊ b IS1 c ◊ c IS1 d ◊")
    assert caught.value.kind == "fact_limit" and caught.value.stored_facts == len(kb) == 3
    kept = kb.facts()
    kb.tell(" ".join(f"{f} ◊" for f in kept))
    assert kb.facts() == kept
    assert kb.ask("a IS1 <Y>") == [f for f in kept if f.subject == "a"]
    with pytest.raises(corrax.Error):
        kb.tell("x IS1 y ◊")


def test_a_question_that_is_not_a_fact_raises_and_leaves_the_knowledge_base_as_it_was():
    kb = corrax.KnowledgeBase()
    kb.tell("a IS1 b ◊")
    for pattern in ["a HAS1 b", "a IS1", "a IS1 b ◊"]:
        with pytest.raises(corrax.Error) as caught:
            kb.ask(pattern)
        assert caught.value.kind == "fact" and caught.value.source == "<pattern>"
        with pytest.raises(corrax.Error):
            pattern in kb
    assert kb.ask("<X> IS1 <Y>") == kb.facts() and len(kb) == 1


def test_a_grammar_error_tells_nothing_of_its_text():
    kb = corrax.KnowledgeBase()
    with pytest.raises(corrax.Error) as caught:
        kb.tell("a IS1 b ◊ c IS1 d")
    assert caught.value.stored_facts == 0 and len(kb) == 0


class Refused(Exception):
    pass


def test_a_callbacks_exception_reaches_the_caller_of_tell_unchanged():
    kb = corrax.KnowledgeBase()
    kb.tell("<X> IS1 <Y> -> <X> IS2 <Y> ◊")
    raised = Refused("no c")

    def refuse_c(fact):
        if fact.startswith("c "):
            raise raised

    kb.on_fact(refuse_c)
    with pytest.raises(Refused) as caught:
        kb.tell("a IS1 b ◊ c IS1 d ◊ e IS1 f ◊")
    assert caught.value is raised
    # the facts stored before the callback raised stay; the rest of the text is dropped
    stored = [f.text for f in kb.facts()]
    assert stored[:2] == ["a IS1 b", "a IS2 b"] and "e IS1 f" not in stored
    kb.on_fact(None)
    kb.tell("e IS1 f ◊")
    assert [f.text for f in kb.ask("e IS1 <Y>") + kb.ask("e IS2 <Y>")] == ["e IS1 f", "e IS2 f"]


def test_an_output_callbacks_exception_reaches_the_caller_of_tell():
    kb = corrax.KnowledgeBase()
    kb.on_output(lambda fact: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        kb.tell("<X> IS1 <Y> -> {<{ <Y> IS9 <X> }>} ◊ a IS1 b ◊")
    assert [f.text for f in kb.facts()] == ["a IS1 b"]
