// The units of work of the inference loop and what one told text yields. Each kind of
// activation waits in a queue of its own, so a queue holds records of one size and nothing
// tells kinds apart there; `Activation` names one activation of any kind, the one being
// processed, and makes each kind. An activation owns its rule, paths and matching; its texts
// are views into the told text or the knowledge base's caches, which outlive it. Activations
// live only within one telling, in queues by the thousand: they hold no pointer of their own
// to the heap beyond what their rule, paths and matching need, and move without throwing.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/rule.h"

namespace corrax {

// A rule to index under its current antecedent; `paths`, when present, are that antecedent's
// paths already read and substituted, else they are read from `rule.antecedents().fact`.
// (Each kind has a constructor so that queues can build it in place: clang 14 cannot build
// an aggregate from parentheses.)
struct RuleActivation {
  RuleActivation(CXRule&& r, std::optional<CXPaths>&& p)
      : rule(std::move(r)), paths(std::move(p)) {}
  // A rule whose paths are yet to be read.
  explicit RuleActivation(CXRule&& r) : rule(std::move(r)) {}
  CXRule rule;
  std::optional<CXPaths> paths;
};

// A fact to store and to match against the indexed rules; `matching`, when present, is
// applied to the text before it is read. A consequent also says which rule fired it and
// which stored fact (by its number in store order, from 0) set that rule off, so that a stop
// while it is read can name them.
struct FactActivation {
  FactActivation(std::string_view f, std::optional<Matching>&& m, const RuleBody* r, std::size_t s)
      : fact(f), matching(std::move(m)), fired_by(r), set_off_by(s) {}
  // A consequent `f` of `fired`, with a copy of its bindings, which the stored fact number `s`
  // set off: built where it waits, from the rule that stays in its own activation.
  FactActivation(std::string_view f, const CXRule& fired, std::size_t s)
      : fact(f), matching(fired.matched), fired_by(&fired.body()), set_off_by(s) {}
  std::string_view fact;
  std::optional<Matching> matching;
  const RuleBody* fired_by;  // nullptr for a told fact
  std::size_t set_off_by;
};

// A rule whose current antecedent a fact has matched. The bindings of that match are bound
// in `rule.matched` when the activation is made: the rule is a copy of its own either way,
// and binding at once spares the activation a second matching.
struct MatchActivation {
  explicit MatchActivation(CXRule&& r) : rule(std::move(r)) {}
  explicit MatchActivation(const CXRule& r) : rule(r) {}
  // A copy of `r` whose current antecedent's fact is absent, with each binding of `m` bound
  // in its `matched` (replacing a binding of the same variable).
  MatchActivation(const CXRule& r, const Matching& m);
  CXRule rule;
};

// One activation of any kind, by reference, and the factories of the three kinds.
struct Activation {
  // A `Rule` activation. Consumes both.
  static RuleActivation from_rule(CXRule&& rule, std::optional<CXPaths>&& paths);
  // A `Fact` activation over the text (not copied). Consumes the matching.
  static FactActivation from_fact(std::string_view fact, std::optional<Matching>&& matching);
  // A `Match` activation of a copy of `rule` whose current antecedent's fact is absent, with
  // each binding of `matching` bound in its `matched` (replacing a binding of the same
  // variable).
  static MatchActivation from_matching(const CXRule& rule, const Matching& matching) {
    return MatchActivation(rule, matching);
  }
  // A `Match` activation of `rule`, whose bindings are already bound. Consumes the rule.
  // REQUIRES: the current antecedent's fact is absent.
  static MatchActivation from_matching(CXRule&& rule) { return MatchActivation(std::move(rule)); }

  using Kind = std::variant<const RuleActivation*, const FactActivation*, const MatchActivation*>;
  Kind kind;
};

// The rules and facts of one told text, each in text order.
struct ParseResult {
  std::vector<std::string_view> facts;
  std::vector<CXRule> rules;
};

}  // namespace corrax
