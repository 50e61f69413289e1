#include "taxoprobe/src/factgrammar.h"

namespace taxoprobe {
namespace {

template <class Rule>
constexpr bool has_index(FactRule r) {
  return corrax::peg::rule_index<factgrammar::Grammar, Rule> == static_cast<std::size_t>(r);
}
static_assert(has_index<factgrammar::EOI>(FactRule::EOI) &&
                  has_index<factgrammar::fact>(FactRule::fact) &&
                  has_index<factgrammar::rfact>(FactRule::rfact) &&
                  has_index<factgrammar::var>(FactRule::var) &&
                  has_index<factgrammar::pred>(FactRule::pred) &&
                  has_index<factgrammar::v_name>(FactRule::v_name) &&
                  has_index<factgrammar::var_range>(FactRule::var_range) &&
                  has_index<factgrammar::WHITESPACE>(FactRule::WHITESPACE),
              "FactRule must follow the grammar's enumeration");

}  // namespace

std::optional<corrax::peg::ParseError> FactParser::parse(std::string_view text,
                                                         corrax::peg::Tree& tree) {
  return corrax::peg::parse<factgrammar::Grammar, factgrammar::fact>(text, tree);
}

std::string_view FactParser::name(FactRule rule) {
  return corrax::peg::rule_names<factgrammar::Grammar>[static_cast<std::size_t>(rule)];
}

std::optional<FactRule> FactParser::read_term(std::string_view text) {
  // the alternatives of var_range, in its order, each up to the end of the text
  auto reads_whole = [text]<class Rule>() {
    tao::pegtl::memory_input<tao::pegtl::tracking_mode::lazy, tao::pegtl::eol::lf_crlf, const char*>
        in(text.data(), text.size(), "");
    return tao::pegtl::parse<tao::pegtl::seq<Rule, tao::pegtl::eof>>(in);
  };
  if (reads_whole.operator()<factgrammar::v_name>()) return FactRule::v_name;
  if (reads_whole.operator()<factgrammar::var>()) return FactRule::var;
  return std::nullopt;
}

}  // namespace taxoprobe
