#include "corrax/src/transform.h"

#include <string>

#include "corrax/src/util/fatal.h"

namespace corrax {
namespace {

template <class Rule>
constexpr bool has_index(TRule r) {
  return peg::rule_index<tgrammar::Grammar, Rule> == static_cast<std::size_t>(r);
}
static_assert(has_index<tgrammar::EOI>(TRule::EOI) &&
                  has_index<tgrammar::transforms>(TRule::transforms) &&
                  has_index<tgrammar::rtransforms>(TRule::rtransforms) &&
                  has_index<tgrammar::transform>(TRule::transform) &&
                  has_index<tgrammar::num_transform>(TRule::num_transform) &&
                  has_index<tgrammar::str_transform>(TRule::str_transform) &&
                  has_index<tgrammar::expr>(TRule::expr) && has_index<tgrammar::var>(TRule::var) &&
                  has_index<tgrammar::WHITESPACE>(TRule::WHITESPACE),
              "TRule must follow the grammar's enumeration");

}  // namespace

Matching TParser::process_transforms(std::string_view text, Matching matching) {
  thread_local peg::Tree tree;
  if (const auto error = peg::parse<tgrammar::Grammar, tgrammar::transforms>(text, tree)) {
    fatal(exprlang::parse_failure("These do not seem like transforms: ", text, *error, matching));
  }
  for (const peg::Node assignment : tree.top().front().children()) {
    const bool numeric = assignment.is(TRule::num_transform);
    if (!numeric && !assignment.is(TRule::str_transform)) {
      fatal("Unexpected expression: " + std::string(assignment.name()));
    }
    auto child = assignment.children().begin();
    // the target is interned before its expression is evaluated
    const CXSegment& target = lexicon.intern("var", (*child).text(), true);
    const std::string_view expression = (*++child).text();
    const CXSegment& value =
        numeric ? tnparser.compile(expression, matching) : tsparser.compile(expression, matching);
    matching.insert(target, value);
  }
  return matching;
}

}  // namespace corrax
