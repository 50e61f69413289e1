// The fact grammar's entry, its rule names, and the readings of one term and of a plain fact
// by the grammar's own rules, without the PEG layer's tree.
#include "taxoprobe/src/factgrammar.h"

namespace taxoprobe {
namespace {

namespace fg = factgrammar;
namespace pegtl = tao::pegtl;

using Input = pegtl::memory_input<pegtl::tracking_mode::lazy, pegtl::eol::lf_crlf, const char*>;

// rfact with blanks on both sides of the relation: its five leaves in a row, each matched by
// the grammar's rule, then the end. What it matches the grammar parses as exactly these
// leaves: each rule here is the one the grammar runs at the same place (var_range is v_name,
// else var), and the skips it makes between rfact's elements are the WHITESPACE leaves.
using term = pegtl::sor<fg::v_name, fg::var>;
struct plain_fact : pegtl::seq<term, fg::WHITESPACE, fg::pred, fg::WHITESPACE, term, pegtl::eof> {};

// The leaves matched so far.
struct PlainLeaves {
  std::array<FactParser::Leaf, 5> at;
  std::size_t size = 0;
};

// Records each leaf as its rule matches it: in the sequence above, a leaf that matched is
// never given back but with the whole.
template <class Rule>
struct record_leaf : pegtl::nothing<Rule> {};
template <class Rule>
struct record_as_leaf {
  template <class ActionInput>
  static void apply(const ActionInput& in, PlainLeaves& leaves) {
    leaves.at[leaves.size++] = {fg::index<Rule>, in.string_view()};
  }
};
template <>
struct record_leaf<fg::v_name> : record_as_leaf<fg::v_name> {};
template <>
struct record_leaf<fg::var> : record_as_leaf<fg::var> {};
template <>
struct record_leaf<fg::pred> : record_as_leaf<fg::pred> {};
template <>
struct record_leaf<fg::WHITESPACE> : record_as_leaf<fg::WHITESPACE> {};

}  // namespace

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
    Input in(text.data(), text.size(), "");
    return pegtl::parse<pegtl::seq<Rule, pegtl::eof>>(in);
  };
  if (reads_whole.operator()<fg::v_name>()) return fg::index<fg::v_name>;
  if (reads_whole.operator()<fg::var>()) return fg::index<fg::var>;
  return std::nullopt;
}

std::optional<std::array<FactParser::Leaf, 5>> FactParser::read_plain(std::string_view text) {
  Input in(text.data(), text.size(), "");
  PlainLeaves leaves;
  if (!pegtl::parse<plain_fact, record_leaf>(in, leaves)) return std::nullopt;
  return leaves.at;
}

}  // namespace taxoprobe
