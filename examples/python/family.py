# %% [markdown]
# # A family tree in a knowledge base
#
# A notebook in script form: each `# %%` starts a cell; run it whole with
# `PYTHONPATH=build/python /usr/bin/python3 examples/python/family.py`, or cell by cell in an
# editor that reads the cells.
#
# Relations are `IS` or `ISA` with a number, so this notebook gives its own two a name:
# `anna IS1 carl` reads "anna is a child of carl", `anna IS2 erik` "anna descends from erik".

# %%
import corrax

CHILD_OF = "IS1"
DESCENDS_FROM = "IS2"

# who is whose child, as Python data
parents = {
    "anna": ["carl", "dora"],
    "ben": ["carl", "dora"],
    "carl": ["erik", "fay"],
    "dora": ["gus"],
    "hugo": ["anna"],
}

# %% [markdown]
# Two rules: a child descends from its parents, and from whomever they descend from. The rules
# go first: a rule is set off only by facts told after it.

# %%
RULES = f"""
<X> {CHILD_OF} <Y> -> <X> {DESCENDS_FROM} <Y> ◊
<X> {CHILD_OF} <Y> -> <Y> {DESCENDS_FROM} <Z> -> <X> {DESCENDS_FROM} <Z> ◊
"""

kb = corrax.KnowledgeBase()
kb.tell(RULES, source="family rules")
for child, their_parents in parents.items():
    for parent in their_parents:
        kb.tell(f"{child} {CHILD_OF} {parent} ◊")
print(f"{len(kb)} facts known, {sum(map(len, parents.values()))} of them told")

# %% [markdown]
# ## Whom does hugo descend from?

# %%
ancestors = [fact.object for fact in kb.ask(f"hugo {DESCENDS_FROM} <Who>")]
print("hugo descends from", ", ".join(ancestors))

descendants = [fact.subject for fact in kb.ask(f"<Who> {DESCENDS_FROM} carl")]
print("carl's descendants:", ", ".join(descendants))

# %% [markdown]
# ## A rule with a slip in it
#
# Two rules typed in a hurry: in the first one relation is spelt `IS`; in the second the
# consequent names `<Cousin>` where the antecedent binds `<Cousn>`. Checking finds both
# before anything is told, and says how a relation is written.

# %%
MISTYPED = f"""
<X> {CHILD_OF} <P> -> <P> {CHILD_OF} <G> -> <Q> IS <G> -> <X> IS3 <Q> ◊
<X> {CHILD_OF} <P> -> <P> {CHILD_OF} <G> -> <Cousn> {CHILD_OF} <G> -> <X> IS3 <Cousin> ◊
"""

problems = kb.check(MISTYPED, source="cousin rule")
lines = MISTYPED.split("\n")
for problem in problems:
    print(f"{problem.severity} on line {problem.line}, column {problem.column}: {problem.message}")
    print("    " + lines[problem.line - 1])
    print("    " + " " * (problem.column - 1) + "^")
