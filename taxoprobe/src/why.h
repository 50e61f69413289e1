// How taxoprobe-tell shows why a fact is stored (--why) and why one is not (--why-not): a
// derivation as an indented tree or as a JSON document, and an absence as the rules that could
// have given the fact with how far each got. Every form is deterministic: the same knowledge
// prints the same bytes. Each fact of a derivation is shown once, labelled "#N" in the order
// it is first shown, and named by its label wherever it comes again, so the output grows with
// the facts involved; indentation stops growing past a depth, so a long chain prints in lines
// of bounded width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corrax/include/corrax/corrax.h"
#include "taxoprobe/src/sources.h"

namespace taxoprobe {

// What to show of a derivation.
struct WhyStyle {
  std::optional<std::size_t> depth;  // rules followed below the fact; every one when absent
  bool all = false;                  // the other ways each fact came, as far as kept
};

// The derivation as a tree, one line per fact, rule, bindings and premise.
std::string why_tree(const corrax::Derivation& derivation, const WhyStyle& style);

// The stored facts that answer one --why pattern, with their derivations.
struct WhyAnswer {
  std::string pattern;
  std::vector<corrax::Derivation> derivations;
};

// The answers of every --why pattern as one JSON document (its shape: docs/language.md).
std::string why_json(const std::vector<WhyAnswer>& answers, const WhyStyle& style);

// Why `fact` is not stored, as lines of text.
std::string why_not_text(std::string_view fact, const corrax::Absence& absence);

// The other ways of each fact that --why-all keeps.
inline constexpr std::uint32_t kept_ways = 16;

// Prints on standard output, in the form the command asks for, the answers to its --why
// patterns and then its --why-not facts. REQUIRES: the engine records derivations when
// there is a --why pattern.
void print_why(corrax::Engine& engine, const Command& command);

}  // namespace taxoprobe
