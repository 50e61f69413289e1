// Numeric expressions: the right-hand side of a "n=" assignment. One operator application
// (monadic operator and operand, or operand, dyadic operator and operand), operands being
// number literals, bound variables and parenthesised expressions, evaluated in double
// precision and returned as the interned "v_decimal" segment of the shortest text of the
// value. Only a prefix of the text has to parse: what follows the first complete expression
// is ignored. Nothing is kept between calls; malformed input fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corrax/src/exprlang.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/peg.h"

namespace corrax {

namespace tngrammar {
// clang-format off
struct var; struct expr; struct monadicExpr; struct dyadicExpr; struct term; struct monadicOp;
struct dyadicOp; struct v_decimal; struct WHITESPACE;

using skip = peg::skip<WHITESPACE>;
template <class... R> using seq = peg::seq<skip, R...>;
using peg::sor;

struct var         : exprlang::var_body {};                                  // atomic
struct expr        : sor<monadicExpr, dyadicExpr> {};                        // normal, entry
struct monadicExpr : seq<monadicOp, term> {};                                // normal
struct dyadicExpr  : seq<term, dyadicOp, term> {};                           // normal
struct term        : sor<v_decimal, var,
                         seq<TAO_PEGTL_STRING("("), expr, TAO_PEGTL_STRING(")")>> {}; // silent
struct monadicOp   : sor<TAO_PEGTL_STRING("-"), TAO_PEGTL_STRING("log"),
                         TAO_PEGTL_STRING("exp"), TAO_PEGTL_STRING("sin"),
                         TAO_PEGTL_STRING("cos"), TAO_PEGTL_STRING("tan"),
                         TAO_PEGTL_STRING("floor"), TAO_PEGTL_STRING("ceil"),
                         TAO_PEGTL_STRING("asin"), TAO_PEGTL_STRING("acos"),
                         TAO_PEGTL_STRING("atan")> {};                       // normal
struct dyadicOp    : sor<TAO_PEGTL_STRING("-"), TAO_PEGTL_STRING("+"), TAO_PEGTL_STRING("**"),
                         TAO_PEGTL_STRING("*"), TAO_PEGTL_STRING("/"),
                         TAO_PEGTL_STRING("%")> {};                          // normal
struct v_decimal   : exprlang::decimal_body {};                              // atomic
struct WHITESPACE  : peg::blanks {};                                         // silent, atomic
// clang-format on

struct Grammar {
  using rules = peg::rule_list<var, expr, monadicExpr, dyadicExpr, term, monadicOp, dyadicOp,
                               v_decimal, WHITESPACE>;
  using nodes = peg::rule_list<var, expr, monadicExpr, dyadicExpr, monadicOp, dyadicOp, v_decimal>;
};
}  // namespace tngrammar

class TNParser {
 public:
  explicit TNParser(Lexicon& shared) : lexicon(shared) {}

  // Parses a numeric expression from the entry rule `expr` into `tree`, as compile does;
  // returns the error when it does not parse, rather than failing. A prefix of the text is
  // enough: the top node ends where the first complete expression does.
  [[nodiscard]] static std::optional<peg::ParseError> parse(std::string_view text, peg::Tree& tree);

  // Parses `text` from `expr` and evaluates it under `matching`: the interned segment named
  // "v_decimal" holding the value's text. Stops the process when the text does not parse,
  // a variable is unbound, or a bound text is not a number.
  const CXSegment& compile(std::string_view text, const Matching& matching);

  // The value of a node of the numeric grammar: `expr`, `monadicExpr`, `dyadicExpr`,
  // `v_decimal` or `var`. Operands are evaluated left to right, depth first.
  double compile_num(peg::Node node, const Matching& matching);

  Lexicon& lexicon;

 private:
  peg::Tree tree_;  // reused by every call
};

}  // namespace corrax
