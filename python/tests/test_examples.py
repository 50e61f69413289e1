"""The documentation runs: the README's Python session as a doctest, and the notebook of
examples/python/ against a closure of its family tree computed here."""

import doctest
import re
import runpy

import corrax
from support import SOURCE_DIR


def python_section(readme):
    """The README's section about the Python module, up to the next section."""
    match = re.search(r"^## Python\n(.*?)(?=^## )", readme, re.S | re.M)
    assert match, "the README has a section ## Python"
    return match.group(1)


def test_the_readme_session_prints_what_it_shows():
    text = python_section((SOURCE_DIR / "README.md").read_text(encoding="utf-8"))
    test = doctest.DocTestParser().get_doctest(text, {}, "README.md", "README.md", 0)
    assert len(test.examples) >= 5
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0


def test_the_readme_one_liner_prints_the_answer():
    readme = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
    (code,) = re.findall(r'python3 -c "(import corrax;[^"]*)"', readme)
    printed = []
    exec(code, {"print": printed.append})
    assert [str(f) for f in printed[0]] == ["a IS1 b"]


def ancestors_of(person, parents):
    found, todo = [], list(parents.get(person, []))
    while todo:
        p = todo.pop()
        if p not in found:
            found.append(p)
            todo += parents.get(p, [])
    return set(found)


def test_the_family_notebook_answers_from_its_data(capsys):
    ns = runpy.run_path(str(SOURCE_DIR / "examples" / "python" / "family.py"))
    printed = capsys.readouterr().out
    parents = ns["parents"]
    assert set(ns["ancestors"]) == ancestors_of("hugo", parents)
    assert set(ns["descendants"]) == {p for p in parents if "carl" in ancestors_of(p, parents)}
    assert f"hugo descends from {', '.join(ns['ancestors'])}" in printed
    # the check found the misspelt relation and the misspelt variable, and told nothing
    problems = ns["problems"]
    assert [p.severity for p in problems] == ["error", "help", "warning"]
    assert '"IS" is no relation' in problems[1].message
    assert "<Cousin>" in problems[2].message
    kb = ns["kb"]
    assert "<X> IS3 <Y>" not in kb
    for p in problems:
        assert f"{p.severity} on line {p.line}, column {p.column}: {p.message}" in printed
    # each slip is where the check places it: the relation the fact grammar stops at, the
    # variable nothing binds
    lines = ns["MISTYPED"].split("\n")
    assert lines[problems[0].line - 1][problems[0].column - 1 :].startswith("IS <G>")
    assert lines[problems[2].line - 1][problems[2].column - 1 :].startswith("<Cousin>")
    assert isinstance(kb, corrax.KnowledgeBase)
