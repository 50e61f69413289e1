// The look-ups and failure messages that the condition and expression languages share.
#include "corrax/src/exprlang.h"

#include "corrax/src/util/failure.h"
#include "corrax/src/util/visible.h"

namespace corrax::exprlang {

// Being defined here rather than in the header, it lets the table_entry template fail without the
// header including failure.h.
void fail_unexpected(std::string_view unexpected, std::string_view text) {
  fail(std::string(unexpected) + std::string(text));
}

const CXSegment& bound_segment(peg::Node var, const Matching& matching, Lexicon& lexicon,
                               std::string_view unbound) {
  // The matching is keyed by segments, so the node's text, brackets included, must first become
  // the lexicon's segment for that variable; this is why a mere look-up needs a mutable lexicon.
  const CXSegment* bound = matching.find(lexicon.intern("var", var.text(), true));
  if (bound == nullptr) fail(unbound);
  return *bound;
}

std::string quoted_failure(std::string_view head, std::string_view text, std::string_view reason,
                           const Matching& matching) {
  std::string out;
  out.append(head);
  out.append(visible_quote(text));
  out.append("\n\nerr: ");
  out.append(reason);
  out.append("\n\nmatching: ");
  append_bindings(out, matching);
  return out;
}

// Only the reason differs from other quoted failures, so the layout stays in one place.
std::string parse_failure(std::string_view head, std::string_view text,
                          const peg::ParseError& error, const Matching& matching) {
  return quoted_failure(head, text, peg::to_string(error), matching);
}

}  // namespace corrax::exprlang
