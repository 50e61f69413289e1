// The activations' factory functions: a rule, fact or match activation from its parts.
#include "corrax/src/activation.h"

#include <type_traits>

namespace corrax {

static_assert(std::is_nothrow_move_constructible_v<Activation>,
              "queues move activations; a throwing move would copy them instead");

Activation Activation::from_rule(CXRule&& rule, std::optional<CXPaths>&& paths) {
  return {Kind(std::in_place_type<RuleActivation>, std::move(rule), std::move(paths))};
}

Activation Activation::from_fact(std::string_view fact, std::optional<Matching>&& matching) {
  return {Kind(std::in_place_type<FactActivation>, fact, std::move(matching), nullptr, 0)};
}

Activation Activation::from_consequent(std::string_view fact, Matching matching, const CXRule& rule,
                                       std::size_t set_off_by) {
  return {Kind(std::in_place_type<FactActivation>, fact, std::move(matching), &rule.body(),
               set_off_by)};
}

Activation Activation::from_matching(CXRule&& rule, std::optional<Matching>&& matching) {
  return {Kind(std::in_place_type<MatchActivation>, std::move(rule), std::move(matching))};
}

}  // namespace corrax
