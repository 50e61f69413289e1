"""A forward-chaining inference engine: a knowledge base of facts and rules."""

import os
from typing import Callable, Literal, TypeVar

__version__: str

_Callback = TypeVar("_Callback", bound=Callable[[str], object])

class Error(ValueError):
    """A telling or a question failed. str() is the whole report, the place first."""

    kind: Literal[
        "knowledge_grammar", "fact", "condition", "transform", "nesting", "fact_limit", "step_limit",
        "memory_limit", "interrupted", "internal"
    ]
    message: str
    source: str
    line: int
    column: int
    sentence_kind: Literal["none", "fact", "rule"]
    sentence: str
    set_off_by: str | None
    stored_facts: int

class Fact:
    """A stored fact: its text as first stored, and its three words."""

    @property
    def text(self) -> str: ...
    @property
    def subject(self) -> str: ...
    @property
    def relation(self) -> str: ...
    @property
    def object(self) -> str: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

class Diagnostic:
    """A problem that KnowledgeBase.check found: 'SOURCE:LINE:COLUMN: SEVERITY: MESSAGE'."""

    @property
    def source(self) -> str: ...
    @property
    def line(self) -> int: ...
    @property
    def column(self) -> int: ...
    @property
    def severity(self) -> Literal["error", "warning", "help"]: ...
    @property
    def message(self) -> str: ...

class Binding:
    """A variable and the value it was bound to."""

    variable: str
    value: str

class Premise:
    """An antecedent of the rule that fired and the node of the fact it matched."""

    antecedent: str
    bindings: list[Binding]
    node: int

class Way:
    """How a fact came: told where, or derived by a rule."""

    told: bool
    source: str
    line: int
    column: int
    rule: str
    bindings: list[Binding]
    premises: list[Premise]

class Node:
    """A fact of a derivation and how it came."""

    fact: str
    way: Way
    again: int
    others: list[Way]

class Derivation:
    """How a fact came to be stored; nodes[0] is the fact explained."""

    nodes: list[Node]

class KnowledgeBase:
    """A knowledge base of facts and rules, and what follows from them."""

    def __init__(self, max_facts: int | None = None, record_derivations: bool = False) -> None: ...
    def tell(self, text: str, source: str | None = None) -> None: ...
    def tell_file(self, path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> None: ...
    def ask(self, pattern: str) -> list[Fact]: ...
    def facts(self) -> list[Fact]: ...
    def fact_texts(self) -> list[str]: ...
    def explain(self, fact: str) -> Derivation | None: ...
    def check(self, text: str, source: str | None = None) -> list[Diagnostic]: ...
    def on_fact(self, callback: _Callback | None) -> _Callback | None: ...
    def on_output(self, callback: _Callback | None) -> _Callback | None: ...
    def __len__(self) -> int: ...
    def __contains__(self, pattern: str | Fact) -> bool: ...
