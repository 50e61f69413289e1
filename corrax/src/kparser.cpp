// The knowledge grammar's entry: one parse of a knowledge text into its sentences.
#include "corrax/src/kparser.h"

namespace corrax {
std::optional<peg::ParseError> KParser::parse(std::string_view text, peg::Tree& tree) {
  return peg::parse<kgrammar::Grammar, kgrammar::knowledge>(text, tree);
}

}  // namespace corrax
