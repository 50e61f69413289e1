// The activations' factory functions: a rule, fact or match activation from its parts.
#include "corrax/src/activation.h"

#include <type_traits>

namespace corrax {

static_assert(std::is_nothrow_move_constructible_v<RuleActivation> &&
                  std::is_nothrow_move_constructible_v<FactActivation> &&
                  std::is_nothrow_move_constructible_v<MatchActivation>,
              "queues move activations; a throwing move would copy them instead");

RuleActivation Activation::from_rule(CXRule&& rule, std::optional<CXPaths>&& paths) {
  return RuleActivation(std::move(rule), std::move(paths));
}

FactActivation Activation::from_fact(std::string_view fact, std::optional<Matching>&& matching) {
  return FactActivation(fact, std::move(matching), nullptr, 0);
}

FactActivation Activation::from_consequent(std::string_view fact, Matching matching,
                                           const CXRule& rule, std::size_t set_off_by) {
  return FactActivation(fact, std::move(matching), &rule.body(), set_off_by);
}

MatchActivation Activation::from_matching(const CXRule& rule, const Matching& matching) {
  MatchActivation match(rule);
  match.rule.clear_fact();
  for (const auto& [var, value] : matching) match.rule.matched.insert(*var, *value);
  return match;
}

}  // namespace corrax
