// String expressions: the right-hand side of a "s=" assignment. One operator written first,
// then its operands (variables, text literals, number literals kept as text): "len",
// "concat", "index_of", "substring" and "replace". Results are interned segments: texts keep
// the name of their first operand, counts and offsets are "v_decimal" segments. "len" and
// "index_of" count bytes, "substring" counts characters (Unicode scalar values). Only a prefix
// of the text has to parse. Nothing is kept between calls; malformed input fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corrax/src/exprlang.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/peg.h"

namespace corrax {

namespace tsgrammar {
// clang-format off
struct var; struct expr; struct monadicExpr; struct dyadicExpr; struct triadicExpr; struct term;
struct monadicOp; struct dyadicOp; struct triadicOp; struct v_decimal; struct v_string;
struct WHITESPACE;

using skip = peg::skip<WHITESPACE>;
template <class... R> using seq = peg::seq<skip, R...>;
using peg::sor;

struct var         : exprlang::var_body {};                                  // atomic
struct expr        : sor<monadicExpr, dyadicExpr, triadicExpr> {};           // normal, entry
struct monadicExpr : seq<monadicOp, term> {};                                // normal
struct dyadicExpr  : seq<dyadicOp, term, term> {};                           // normal
struct triadicExpr : seq<triadicOp, term, term, term> {};                    // normal
struct term        : sor<v_decimal, var, v_string> {};                       // silent
struct monadicOp   : sor<TAO_PEGTL_STRING("len")> {};                        // normal
struct dyadicOp    : sor<TAO_PEGTL_STRING("index_of"), TAO_PEGTL_STRING("concat")> {}; // normal
// "replace" is admitted next to "substring".
struct triadicOp   : sor<TAO_PEGTL_STRING("substring"), TAO_PEGTL_STRING("replace")> {}; // normal
struct v_decimal   : exprlang::decimal_body {};                              // atomic
struct v_string    : exprlang::string_body {};                               // atomic
struct WHITESPACE  : peg::blanks {};                                         // silent, atomic
// clang-format on

struct Grammar {
  using rules = peg::rule_list<var, expr, monadicExpr, dyadicExpr, triadicExpr, term, monadicOp,
                               dyadicOp, triadicOp, v_decimal, v_string, WHITESPACE>;
  using nodes = peg::rule_list<var, expr, monadicExpr, dyadicExpr, triadicExpr, monadicOp, dyadicOp,
                               triadicOp, v_decimal, v_string>;
};
}  // namespace tsgrammar

class TSParser {
 public:
  explicit TSParser(Lexicon& shared) : lexicon(shared) {}

  // Parses a string expression from the entry rule `expr` into `tree`, as compile does;
  // returns the error when it does not parse, rather than failing. A prefix of the text is
  // enough: the top node ends after the last operand the operator takes.
  [[nodiscard]] static std::optional<peg::ParseError> parse(std::string_view text, peg::Tree& tree);

  // Parses `text` from `expr` and evaluates it under `matching`. Stops the process when the
  // text does not parse ("These do not seem like transforms: …"), a variable is unbound
  // ("segment"), or a substring bound is not an unsigned 64-bit number ("die").
  const CXSegment& compile(std::string_view text, const Matching& matching);

  // From now on, a "concat" or "replace" whose text would be longer than `length` bytes fails
  // with "memory limit reached: a text of SIZE would be made", before it is made: a text can
  // double with every fact it derives. No limit unless set.
  void set_max_length(std::size_t length) { max_length_ = length; }

  // The segment of a node of the string grammar: an expression's result, a literal interned
  // under its rule name, or a variable's bound segment itself. Operands are evaluated in text
  // order, before any of them is used.
  const CXSegment& compile_expr(peg::Node node, const Matching& matching);

  Lexicon& lexicon;

 private:
  // Fails when a text of `length` bytes is longer than allowed.
  void check_length(std::size_t length) const;

  peg::Tree tree_;  // reused by every call
  std::size_t max_length_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace corrax
