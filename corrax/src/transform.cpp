// The transform engine: parses a transforms section and applies its assignments in order.
#include "corrax/src/transform.h"

#include <string>

#include "corrax/src/util/failure.h"

namespace corrax {
std::optional<peg::ParseError> TParser::parse(std::string_view text, peg::Tree& tree) {
  return peg::parse<tgrammar::Grammar, tgrammar::transforms>(text, tree);
}

Matching TParser::process_transforms(std::string_view text, Matching matching) {
  if (const auto error = parse(text, tree_)) {
    fail(exprlang::parse_failure("These do not seem like transforms: ", text, *error, matching));
  }
  // The entry rule makes no node of its own, so the front node under the top is the assignment
  // list, and its children are the assignments alone, since separators make no nodes either.
  for (const peg::Node assignment : tree_.top().front().children()) {
    const bool numeric = assignment.is<tgrammar::Grammar, tgrammar::num_transform>();
    if (!numeric && !assignment.is<tgrammar::Grammar, tgrammar::str_transform>()) {
      fail("Unexpected expression: " + std::string(assignment.name()));
    }
    auto child = assignment.children().begin();
    // the target is interned before its expression is evaluated
    const CXSegment& target = lexicon.intern("var", (*child).text(), true);
    // The "n=" or "s=" literal leaves no node, so the second child is already the expression. Its
    // text is parsed again by the evaluator into that evaluator's own tree, which leaves the one
    // being walked here untouched.
    const std::string_view expression = (*++child).text();
    const CXSegment& value =
        numeric ? tnparser.compile(expression, matching) : tsparser.compile(expression, matching);
    matching.insert(target, value);
  }
  return matching;
}

}  // namespace corrax
