#include "corrax/src/kparser.h"

namespace corrax {
namespace {

template <class Rule>
constexpr bool has_index(KRule r) {
  return peg::rule_index<kgrammar::Grammar, Rule> == static_cast<std::size_t>(r);
}
static_assert(has_index<kgrammar::EOI>(KRule::EOI) &&
                  has_index<kgrammar::knowledge>(KRule::knowledge) &&
                  has_index<kgrammar::rknowledge>(KRule::rknowledge) &&
                  has_index<kgrammar::sentence>(KRule::sentence) &&
                  has_index<kgrammar::rule>(KRule::rule) &&
                  has_index<kgrammar::antecedents>(KRule::antecedents) &&
                  has_index<kgrammar::consequents>(KRule::consequents) &&
                  has_index<kgrammar::factset>(KRule::factset) &&
                  has_index<kgrammar::fact>(KRule::fact) &&
                  has_index<kgrammar::COMMENT>(KRule::COMMENT) &&
                  has_index<kgrammar::WHITESPACE>(KRule::WHITESPACE) &&
                  has_index<kgrammar::conditions>(KRule::conditions) &&
                  has_index<kgrammar::conditions_section>(KRule::conditions_section) &&
                  has_index<kgrammar::transforms>(KRule::transforms) &&
                  has_index<kgrammar::transforms_section>(KRule::transforms_section) &&
                  has_index<kgrammar::output>(KRule::output) &&
                  has_index<kgrammar::output_section>(KRule::output_section),
              "KRule must follow the grammar's enumeration");

}  // namespace

std::optional<peg::ParseError> KParser::parse(std::string_view text, peg::Tree& tree) {
  return peg::parse<kgrammar::Grammar, kgrammar::knowledge>(text, tree);
}

}  // namespace corrax
