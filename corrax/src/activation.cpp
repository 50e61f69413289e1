// The activations' factory functions and the match activation of a fact tree's answer.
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

// The null rule is what marks a told fact. The 0 after it therefore names no stored fact, although
// store order also counts from 0.
FactActivation Activation::from_fact(std::string_view fact, std::optional<Matching>&& matching) {
  return FactActivation(fact, std::move(matching), nullptr, 0);
}

MatchActivation::MatchActivation(const CXRule& r, const Matching& m) : rule(r) {
  rule.clear_fact();
  // Inserting replaces an older binding: if the copied rule has <X0> bound to a and the match
  // binds <X0> to b, the copy ends with b and `r` keeps a.
  for (const auto& [var, value] : m) rule.matched.insert(*var, *value);
}

}  // namespace corrax
