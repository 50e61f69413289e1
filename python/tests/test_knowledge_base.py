"""The knowledge base as Python sees it: telling, questions, facts as values, the checker's
diagnostics, the callbacks, and the type's own behaviour (repr, garbage collection)."""

import gc
import pathlib
import weakref

import pytest

import corrax
from support import EXAMPLES

CLOSURE = "<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊"


@pytest.fixture
def taxonomy():
    kb = corrax.KnowledgeBase()
    kb.tell(CLOSURE)
    kb.tell("dog IS1 mammal ◊ cat IS1 mammal ◊ mammal IS1 animal ◊ animal IS1 thing ◊")
    return kb


def test_ask_answers_facts_in_stored_order_with_their_words(taxonomy):
    answers = taxonomy.ask("dog IS1 <Y>")
    assert [str(f) for f in answers] == ["dog IS1 mammal", "dog IS1 animal", "dog IS1 thing"]
    for fact in answers:
        assert (fact.subject, fact.relation, fact.object) == tuple(fact.text.split())
        assert str(fact) == fact.text
        assert repr(fact) == f"Fact({fact.text!r})"


def test_the_same_variable_twice_matches_the_same_word():
    kb = corrax.KnowledgeBase()
    kb.tell("a IS1 a ◊ a IS1 b ◊ b IS1 b ◊")
    assert [f.text for f in kb.ask("<X> IS1 <X>")] == ["a IS1 a", "b IS1 b"]


def test_facts_len_and_in_agree(taxonomy):
    stored = taxonomy.facts()
    assert len(taxonomy) == len(stored) == len(set(stored))
    for fact in stored:
        assert fact in taxonomy
        assert fact.text in taxonomy
        assert taxonomy.ask(fact.text) == [fact]
    assert "dog IS1 plant" not in taxonomy
    assert "<X> IS1 thing" in taxonomy
    assert "<X> IS9 <Y>" not in taxonomy
    with pytest.raises(TypeError):
        3 in taxonomy


@pytest.mark.parametrize(
    "knowledge, texts",
    [
        ("a IS1 b ◊", ["a IS1 b"]),
        ("a  IS1\tb ◊ a IS1 b ◊ <X>IS2<Y> ◊", ["a  IS1\tb", "<X>IS2<Y>"]),
        ("<X> IS1 <Y> -> <X> IS2 <Zz> ◊ a IS1 b ◊ c IS1 d ◊",
         ["a IS1 b", "a IS2 <Zz>", "c IS1 d", "c IS2 <Zz>"]),
    ],
)
def test_fact_texts_are_the_texts_of_the_facts(knowledge, texts):
    kb = corrax.KnowledgeBase()
    assert kb.fact_texts() == []
    kb.tell(knowledge)
    assert kb.fact_texts() == texts
    assert kb.fact_texts() == [f.text for f in kb.facts()]


def test_facts_are_values():
    kb = corrax.KnowledgeBase()
    kb.tell("a IS1 b ◊ c IS1 d ◊")
    first, second = kb.facts()
    assert first == kb.ask("a IS1 <Y>")[0] and first != second
    assert len({first, second, *kb.facts()}) == 2


def test_blanks_stay_as_written_in_the_text_not_in_the_words():
    kb = corrax.KnowledgeBase()
    kb.tell("a   IS1\tb ◊")
    (fact,) = kb.facts()
    assert fact.text == "a   IS1\tb"
    assert (fact.subject, fact.relation, fact.object) == ("a", "IS1", "b")


@pytest.mark.parametrize("as_path", [str, pathlib.Path, lambda p: str(p).encode()])
def test_tell_file_tells_the_file_named_by_its_path(tmp_path, as_path):
    path = tmp_path / "bio.kb"
    path.write_bytes("dog IS1 mammal ◊\r\n\r\ndog HAS1 tail ◊\r\n".encode())
    kb = corrax.KnowledgeBase()
    with pytest.raises(corrax.Error) as caught:
        kb.tell_file(as_path(path))
    assert (caught.value.source, caught.value.line, caught.value.column) == (str(path), 3, 1)
    assert [f.text for f in kb.facts()] == ["dog IS1 mammal"]


def test_tell_file_tells_nothing_of_a_file_it_cannot_read(tmp_path):
    kb = corrax.KnowledgeBase()
    with pytest.raises(FileNotFoundError):
        kb.tell_file(tmp_path / "missing.kb")
    bad = tmp_path / "latin1.kb"
    bad.write_bytes(b"caf\xe9 IS1 drink \xe2\x97\x8a")
    with pytest.raises(UnicodeDecodeError):
        kb.tell_file(bad)
    assert len(kb) == 0


def test_max_facts_brakes_a_derivation_without_end():
    kb = corrax.KnowledgeBase(max_facts=50)
    with pytest.raises(corrax.Error) as caught:
        kb.tell("<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> ◊ rex IS2 1 ◊")
    assert caught.value.kind == "fact_limit"
    assert len(kb) == 50 == caught.value.stored_facts
    assert corrax.KnowledgeBase(max_facts=None) is not None
    with pytest.raises(TypeError):
        corrax.KnowledgeBase(max_facts=-1)


def test_check_gives_the_diagnostics_taxoprobe_tell_check_prints(tmp_path, tell_program):
    text = (
        "<X> IS1 <N> {={ <M> n= <N> * 7 + 1 }=} -> <X> IS2 <M> ◊\n"
        "<X> IS1 <Y> -> <X> IS3 <Zz> ◊\n"
        "<X> IS1 <Y> {?{ <Y> >> 3 }?} -> <X> IS4 <Y> ◊\n"
        "dog HAS1 tail ◊\n"
    )
    path = tmp_path / "mistakes.kb"
    path.write_text(text, encoding="utf-8")
    kb = corrax.KnowledgeBase()
    diagnostics = kb.check(text, source=str(path))
    printed = tell_program("--check", str(path))
    assert [str(d) for d in diagnostics] == printed.stderr.splitlines()
    assert {d.severity for d in diagnostics} == {"error", "warning", "help"}
    for d in diagnostics:
        assert str(d) == f"{d.source}:{d.line}:{d.column}: {d.severity}: {d.message}"
        assert repr(d) == f"Diagnostic({str(d)!r})"
    assert len(kb) == 0, "check tells nothing"
    assert kb.check(CLOSURE + " dog IS1 mammal ◊") == []
    assert kb.check("dog HAS1 tail ◊")[0].source == "<text>"


def test_on_fact_sees_every_new_fact_once_in_stored_order(taxonomy):
    seen = []
    assert taxonomy.on_fact(seen.append) is not None
    before = len(taxonomy)
    taxonomy.tell("wolf IS1 dog ◊ dog IS1 mammal ◊")
    assert seen == [f.text for f in taxonomy.facts()[before:]]
    taxonomy.on_fact(None)
    taxonomy.tell("fox IS1 dog ◊")
    assert len(seen) == len(taxonomy) - before - 4
    with pytest.raises(TypeError):
        taxonomy.on_fact("not callable")


def test_on_output_sees_what_taxoprobe_tell_prints(tell_program):
    output = next(p for p in EXAMPLES if p.name == "output.kb")
    kb = corrax.KnowledgeBase()
    printed = []
    kb.on_output(lambda fact: printed.append(f"ADDING FACT: {fact}"))
    kb.tell_file(output)
    expected = tell_program(str(output)).stdout.splitlines()
    assert printed and printed == expected


def test_len_is_readable_from_a_callback_and_other_calls_are_refused():
    kb = corrax.KnowledgeBase()
    counts = []
    kb.on_fact(lambda fact: counts.append(len(kb)))
    kb.tell("a IS1 b ◊ c IS1 d ◊")
    assert counts == [1, 2]
    kb.on_fact(lambda fact: kb.ask("<X> IS1 <Y>"))
    with pytest.raises(RuntimeError, match="own callback"):
        kb.tell("e IS1 f ◊")
    kb.on_fact(None)
    assert len(kb.ask("<X> IS1 <Y>")) == len(kb) == 3


def test_a_knowledge_base_its_callback_refers_to_is_collected():
    kb = corrax.KnowledgeBase()
    kb.on_fact(lambda fact: kb.facts())
    kb.on_output(lambda fact: kb.facts())
    gone = weakref.ref(kb)
    del kb
    gc.collect()
    assert gone() is None


def test_reprs_and_version():
    kb = corrax.KnowledgeBase()
    kb.tell("a IS1 b ◊")
    assert repr(kb) == "<corrax.KnowledgeBase with 1 facts>"
    assert corrax.__version__.count(".") == 2
    assert issubclass(corrax.Error, ValueError)
    help_text = corrax.KnowledgeBase.tell.__doc__
    assert "source" in help_text and "corrax.Error" in help_text


def test_explain_gives_the_derivation_down_to_told_facts():
    kb = corrax.KnowledgeBase(record_derivations=True)
    kb.tell(CLOSURE, source="rules.kb")
    kb.tell("a IS1 b ◊\nb IS1 c ◊ c IS1 d ◊", source="facts.kb")
    d = kb.explain("a IS1 d")
    assert d.nodes[0].fact == "a IS1 d"
    # every derived node's premises are other nodes; every leaf was told, with its place
    for node in d.nodes:
        if node.way.told:
            assert node.way.source == "facts.kb" and node.way.premises == []
        else:
            assert node.way.rule == CLOSURE and len(node.way.premises) == 2
            assert all(0 < p.node < len(d.nodes) for p in node.way.premises)
    told = {n.fact: (n.way.line, n.way.column) for n in d.nodes if n.way.told}
    assert told == {"a IS1 b": (1, 1), "b IS1 c": (2, 1), "c IS1 d": (2, 11)}
    assert kb.explain("d IS1 a") is None
