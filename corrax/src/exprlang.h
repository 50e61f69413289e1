// What the condition language and the two expression languages share: the atomic rules of
// their terms (variable, number literal, string literal), spelled once so that the grammars
// cannot drift apart, the look-ups of an operator's table entry and of a variable's binding,
// and the one form of their quoted failure messages. Each grammar derives
// its own rule of the same name from these bodies, so node names stay the grammar's own.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <tao/pegtl.hpp>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/peg.h"
#include "corrax/src/segment.h"

namespace corrax::exprlang {
namespace p = tao::pegtl;
// clang-format off
// "<" ~ 'A'..'Z' ~ ('a'..'z' / 'A'..'Z')* ~ '0'..'9'* ~ ">"
struct var_body       : p::seq<p::one<'<'>, p::range<'A', 'Z'>,
                               p::star<p::sor<p::range<'a', 'z'>, p::range<'A', 'Z'>>>,
                               p::star<p::range<'0', '9'>>, p::one<'>'>> {};
// "-"? ~ '0'..'9'+ ~ ("." ~ '0'..'9'*)?
struct decimal_body   : p::seq<p::opt<p::one<'-'>>, p::plus<p::range<'0', '9'>>,
                               p::opt<p::seq<p::one<'.'>, p::star<p::range<'0', '9'>>>>> {};
// (any Unicode letter)+ / (any one Unicode symbol)
struct string_body    : p::sor<p::plus<peg::letter>, peg::symbol> {};
// ";" / "∧"
struct separator      : peg::sor<TAO_PEGTL_STRING(";"), TAO_PEGTL_STRING("∧")> {};
// clang-format on

// Stops the process with `unexpected` followed by `text`.
[[noreturn]] void fail_unexpected(std::string_view unexpected, std::string_view text);

// The entry of `table` (records with a `text`) whose text is that of the operator node
// `node`. The grammars admit only tabled texts; any other fails with
// `unexpected` and the text.
template <class Entry, std::size_t N>
const Entry& table_entry(const Entry (&table)[N], peg::Node node, std::string_view unexpected) {
  const std::string_view text = node.text();
  for (const Entry& entry : table) {
    if (entry.text == text) return entry;
  }
  fail_unexpected(unexpected, text);
}

// The segment the variable node `var` is bound to in `matching`, found by interning the
// variable into `lexicon`; an unbound variable fails with `unbound`.
const CXSegment& bound_segment(peg::Node var, const Matching& matching, Lexicon& lexicon,
                               std::string_view unbound);

// `head`, then `text` quoted as visible_quote shows it, two line feeds, "err: " and `reason`, two
// line feeds, "matching: " and the bindings of `matching` as append_bindings shows them
// ("<X> = rex, <N> = 3", at most max_shown_bindings of them).
std::string quoted_failure(std::string_view head, std::string_view text, std::string_view reason,
                           const Matching& matching);

// The same with the printed parse error as the reason.
std::string parse_failure(std::string_view head, std::string_view text,
                          const peg::ParseError& error, const Matching& matching);

}  // namespace corrax::exprlang
