// Conditions: the comparisons of an antecedent's conditions section, checked under the
// matching the antecedent produced. Six numeric operators compare doubles (IEEE: NaN makes
// every one false but "!="), five string operators compare bytes. Comparisons are checked
// left to right and the first false one ends the check: the terms of later ones are never
// computed, so their failures cannot show. Nothing is kept between calls; malformed input
// fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corrax/src/exprlang.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/peg.h"

namespace corrax {

namespace cgrammar {
// clang-format off
struct EOI; struct conditions; struct rconditions; struct var; struct v_expr; struct term;
struct pred; struct num_pred; struct str_pred; struct v_decimal; struct v_string;
struct WHITESPACE;

using skip = peg::skip<WHITESPACE>;
template <class... R> using seq = peg::seq<skip, R...>;
template <class R> using star = peg::star<skip, R>;
using peg::sor;
using exprlang::separator;

struct EOI         : tao::pegtl::eof {};                                      // normal
struct conditions  : seq<rconditions, EOI> {};                                // silent, entry
struct rconditions : seq<v_expr, star<seq<separator, v_expr>>> {};            // normal
struct var         : exprlang::var_body {};                                   // atomic
struct v_expr      : seq<term, pred, term> {};                                // normal
struct term        : sor<v_decimal, var, v_string> {};                        // silent
struct pred        : sor<num_pred, str_pred> {};                              // silent
struct num_pred    : sor<TAO_PEGTL_STRING("=="), TAO_PEGTL_STRING("!="), TAO_PEGTL_STRING("<="),
                         TAO_PEGTL_STRING(">="), TAO_PEGTL_STRING("<"),
                         TAO_PEGTL_STRING(">")> {};                           // normal
struct str_pred    : sor<TAO_PEGTL_STRING("eq"), TAO_PEGTL_STRING("neq"),
                         TAO_PEGTL_STRING("contains"), TAO_PEGTL_STRING("startswith"),
                         TAO_PEGTL_STRING("endswith")> {};                    // normal
struct v_decimal   : exprlang::decimal_body {};                               // atomic
struct v_string    : exprlang::string_body {};                                // atomic
struct WHITESPACE  : peg::blanks {};                                          // silent, atomic
// clang-format on

struct Grammar {
  using rules = peg::rule_list<EOI, conditions, rconditions, var, v_expr, term, pred, num_pred,
                               str_pred, v_decimal, v_string, WHITESPACE>;
  using nodes =
      peg::rule_list<EOI, rconditions, var, v_expr, num_pred, str_pred, v_decimal, v_string>;
};
}  // namespace cgrammar

class CParser {
 public:
  // The condition checker over `shared`, into which it interns variables to find bindings.
  explicit CParser(Lexicon& shared) : lexicon(shared) {}

  // Parses a conditions text from the entry rule `conditions` into `tree`, as
  // check_conditions does; returns the error when it does not parse, rather than failing.
  [[nodiscard]] static std::optional<peg::ParseError> parse(std::string_view text, peg::Tree& tree);

  // True when every comparison of `text` holds under `matching`. Stops the process when the
  // text does not parse, or when a computed term is unbound, not a number, or of the other
  // kind than its operator.
  bool check_conditions(std::string_view text, const Matching& matching);

  // The number of a term node: a `v_decimal` literal, or the number a `var` is bound to.
  double compile_num(peg::Node term, const Matching& matching);

  // The text of a term node: a `v_string` literal, or the text a `var` is bound to.
  std::string_view compile_str(peg::Node term, const Matching& matching);

  Lexicon& lexicon;

 private:
  // Whether one comparison holds.
  bool holds(peg::Node v_expr, const Matching& matching);

  peg::Tree tree_;  // reused by every check
};

}  // namespace corrax
