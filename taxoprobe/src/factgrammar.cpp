// The fact grammar's entry, its rule names, and the readings of one term and of a plain fact
// by the grammar's own rules, without the PEG layer.
#include "taxoprobe/src/factgrammar.h"

#include <cstdint>

namespace taxoprobe {
namespace {

namespace fg = factgrammar;
namespace pegtl = tao::pegtl;

// The leaf rules a plain fact is made of, each read from `at` as the grammar matches it: the
// longest run its repetitions take (they never give back), or nothing where it does not match.
// Each returns where its match ends, or `no_match`. The classes are ASCII, as the grammar's.
constexpr std::size_t no_match = std::string_view::npos;

// The grammar's byte classes as bits of a table, each the bytes its rule begins with: a run
// of one class is a load and a test a character.
enum Class : std::uint8_t { digit = 1, upper = 2, alpha = 4, alnum = 8, blank = 16 };
constexpr std::array<std::uint8_t, 256> classes = [] {
  struct Of {
    std::uint8_t bit;
    std::array<bool, 256> bytes;
  };
  using G = fg::Grammar;
  const Of of[] = {
      {digit, corrax::peg::first_bytes<G, pegtl::digit>()},            // var's and pred's digits
      {upper, corrax::peg::first_bytes<G, pegtl::range<'A', 'Z'>>()},  // var's first letter
      {alpha, corrax::peg::first_bytes<G, pegtl::alpha>()},            // var's letters
      {alnum, corrax::peg::first_bytes<G, fg::v_name>()},
      {blank, corrax::peg::first_bytes<G, fg::WHITESPACE>()},
  };
  std::array<std::uint8_t, 256> table{};
  for (const Of& c : of) {
    for (std::size_t b = 0; b < table.size(); ++b) {
      if (c.bytes[b]) table[b] = static_cast<std::uint8_t>(table[b] | c.bit);
    }
  }
  return table;
}();

bool in_class(char c, std::uint8_t of) {
  return (classes[static_cast<unsigned char>(c)] & of) != 0;
}

std::size_t run_of(std::string_view text, std::size_t at, std::uint8_t of) {
  while (at < text.size() && in_class(text[at], of)) ++at;
  return at;
}

// plus<...>: one or more
std::size_t one_or_more(std::string_view text, std::size_t at, std::uint8_t of) {
  const std::size_t end = run_of(text, at, of);
  return end == at ? no_match : end;
}

// var: '<', an upper-case letter, letters, digits, '>'
std::size_t var_end(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '<' || !in_class(text[at + 1], upper)) return no_match;
  at = run_of(text, run_of(text, at + 2, alpha), digit);
  return at < text.size() && text[at] == '>' ? at + 1 : no_match;
}

// var_range: v_name, else var; `rule` is the one that matched
std::size_t term_end(std::string_view text, std::size_t at, std::size_t& rule) {
  if (const std::size_t end = one_or_more(text, at, alnum); end != no_match) {
    rule = fg::index<fg::v_name>;
    return end;
  }
  rule = fg::index<fg::var>;
  return var_end(text, at);
}

// pred: "ISA" and digits, else "IS" and digits
std::size_t pred_end(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) != "IS") return no_match;
  if (at + 2 < text.size() && text[at + 2] == 'A') {
    if (const std::size_t end = one_or_more(text, at + 3, digit); end != no_match) return end;
  }
  return one_or_more(text, at + 2, digit);
}

}  // namespace

std::optional<corrax::peg::ParseError> FactParser::parse(std::string_view text,
                                                         corrax::peg::Tree& tree) {
  return corrax::peg::parse<factgrammar::Grammar, factgrammar::fact>(text, tree);
}

std::string_view FactParser::name(std::size_t rule) {
  return corrax::peg::rule_names<factgrammar::Grammar>[rule];
}

std::optional<std::size_t> FactParser::read_term(std::string_view text) {
  // v_name, else var, each up to the end of the text: where v_name matches a part, var, which
  // begins with no letter or digit, does not match at all
  std::size_t rule = 0;
  if (term_end(text, 0, rule) != text.size()) return std::nullopt;
  return rule;
}

// rfact with blanks on both sides of the relation: its five leaves in a row, each matched as
// the grammar's rule matches it, then the end. What matches so the grammar parses as exactly
// these leaves: each rule here is the one the grammar runs at the same place, and the skips it
// makes between rfact's elements are the WHITESPACE leaves.
bool FactParser::read_plain(std::string_view text,
                            std::array<corrax::ReaderCore::Leaf, 5>& leaves) {
  // the names of the leaf rules, as the reader holds them
  struct Names {
    corrax::SegmentName of(std::size_t rule) const { return corrax::SegmentName::of(name(rule)); }
    corrax::SegmentName v_name = of(fg::index<fg::v_name>);
    corrax::SegmentName var = of(fg::index<fg::var>);
    corrax::SegmentName pred = of(fg::index<fg::pred>);
    corrax::SegmentName blank = of(fg::index<fg::WHITESPACE>);
  };
  static const Names names;
  std::size_t at = 0;
  // the leaf from `at` to `end` (no_match: none), of the rule named `rule_name`; the next one
  // begins there
  const auto take = [&](corrax::ReaderCore::Leaf& leaf, corrax::SegmentName rule_name,
                        std::size_t end) {
    if (end == no_match) return false;
    leaf = {rule_name, text.substr(at, end - at)};
    at = end;
    return true;
  };
  const auto term = [&](corrax::ReaderCore::Leaf& leaf) {
    std::size_t rule = 0;
    const std::size_t end = term_end(text, at, rule);
    return take(leaf, rule == fg::index<fg::v_name> ? names.v_name : names.var, end);
  };
  const auto blanks = [&](corrax::ReaderCore::Leaf& leaf) {
    return take(leaf, names.blank, one_or_more(text, at, blank));
  };
  return term(leaves[0]) && blanks(leaves[1]) && take(leaves[2], names.pred, pred_end(text, at)) &&
         blanks(leaves[3]) && term(leaves[4]) && at == text.size();
}

}  // namespace taxoprobe
