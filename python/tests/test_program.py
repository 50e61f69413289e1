"""The module against the program: the answers of `ask` and `facts` on every example are the
lines taxoprobe-tell prints for --ask and --list."""

import pytest

import corrax
from support import EXAMPLES


def questions_about(facts):
    """Patterns that reach every stored fact: each relation with two variables, the same
    variable twice, and each subject and each object with a variable beside it."""
    patterns = []
    for f in facts:
        patterns += [
            f"<X> {f.relation} <Y>",
            f"<X> {f.relation} <X>",
            f"{f.subject} {f.relation} <Y>",
            f"<X> {f.relation} {f.object}",
            f.text,
        ]
    return list(dict.fromkeys(patterns))


@pytest.mark.parametrize("example", EXAMPLES, ids=[p.name for p in EXAMPLES])
def test_ask_answers_as_taxoprobe_tell_ask(example, tell_program):
    kb = corrax.KnowledgeBase()
    kb.tell_file(example)
    patterns = questions_about(kb.facts())
    assert patterns, "the example stores facts"
    args = [str(example)] + [arg for p in patterns for arg in ("--ask", p)] + ["--list"]
    printed = tell_program(*args)
    assert printed.returncode == 0, printed.stderr
    # the output sections' lines come first; the answers follow in the questions' order
    lines = [line for line in printed.stdout.splitlines() if not line.startswith("ADDING FACT: ")]
    answers = [f.text for p in patterns for f in kb.ask(p)]
    assert lines == answers + [f.text for f in kb.facts()]
