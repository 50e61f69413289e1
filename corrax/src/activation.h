// The units of work of the inference loop and what one told text yields. An activation owns
// its rule, paths and matching; its texts are views into the told text or the knowledge
// base's caches, which outlive it. Activations live only within one telling, in queues by the
// thousand: they hold no pointer of their own to the heap beyond what their rule, paths and
// matching need, and move without throwing.
#pragma once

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
// (Each kind has a constructor so that the variant can build it in place: clang 14 cannot
// build an aggregate from parentheses.)
struct RuleActivation {
  RuleActivation(CXRule&& r, std::optional<CXPaths>&& p)
      : rule(std::move(r)), paths(std::move(p)) {}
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
  std::string_view fact;
  std::optional<Matching> matching;
  const RuleBody* fired_by;  // nullptr for a told fact
  std::size_t set_off_by;
};

// A rule whose current antecedent a fact has matched, with the bindings of that match.
struct MatchActivation {
  MatchActivation(CXRule&& r, std::optional<Matching>&& m)
      : rule(std::move(r)), matching(std::move(m)) {}
  CXRule rule;
  std::optional<Matching> matching;
};

// One queued unit of work, of one of the three kinds.
struct Activation {
  // A `Rule` activation. Consumes both.
  static Activation from_rule(CXRule&& rule, std::optional<CXPaths>&& paths);
  // A `Fact` activation over the text (not copied). Consumes the matching.
  static Activation from_fact(std::string_view fact, std::optional<Matching>&& matching);
  // A `Fact` activation of a consequent of `rule`, which the stored fact number `set_off_by`
  // set off. Consumes the matching.
  static Activation from_consequent(std::string_view fact, Matching matching, const CXRule& rule,
                                    std::size_t set_off_by);
  // A `Match` activation. Consumes both.
  static Activation from_matching(CXRule&& rule, std::optional<Matching>&& matching);

  using Kind = std::variant<RuleActivation, FactActivation, MatchActivation>;
  Kind kind;
};

// The rules and facts of one told text, each in text order.
struct ParseResult {
  std::vector<std::string_view> facts;
  std::vector<CXRule> rules;
};

}  // namespace corrax
