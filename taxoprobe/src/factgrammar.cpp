// The fact grammar's entry, its rule names and the reading of one term.
#include "taxoprobe/src/factgrammar.h"

namespace taxoprobe {

std::optional<corrax::peg::ParseError> FactParser::parse(std::string_view text,
                                                         corrax::peg::Tree& tree) {
  return corrax::peg::parse<factgrammar::Grammar, factgrammar::fact>(text, tree);
}

std::string_view FactParser::name(std::size_t rule) {
  return corrax::peg::rule_names<factgrammar::Grammar>[rule];
}

std::optional<std::size_t> FactParser::read_term(std::string_view text) {
  // the alternatives of var_range, in its order, each up to the end of the text
  auto reads_whole = [text]<class Rule>() {
    tao::pegtl::memory_input<tao::pegtl::tracking_mode::lazy, tao::pegtl::eol::lf_crlf, const char*>
        in(text.data(), text.size(), "");
    return tao::pegtl::parse<tao::pegtl::seq<Rule, tao::pegtl::eof>>(in);
  };
  if (reads_whole.operator()<factgrammar::v_name>()) return factgrammar::index<factgrammar::v_name>;
  if (reads_whole.operator()<factgrammar::var>()) return factgrammar::index<factgrammar::var>;
  return std::nullopt;
}

}  // namespace taxoprobe
