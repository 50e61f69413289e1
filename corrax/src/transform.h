// Transforms: the assignments of an antecedent's transforms section, each binding a variable
// to the value of a numeric ("n=") or string ("s=") expression. The section is cut into
// assignments here; each expression goes to its evaluator, and the bindings are added to the
// matching one after the other, so every assignment sees the ones before it. Nothing is kept
// between calls; malformed input fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corrax/src/exprlang.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/peg.h"
#include "corrax/src/transform_num.h"
#include "corrax/src/transform_str.h"

namespace corrax {

namespace tgrammar {
// clang-format off
struct EOI; struct transforms; struct rtransforms; struct transform; struct num_transform;
struct str_transform; struct expr; struct var; struct WHITESPACE;

using skip = peg::skip<WHITESPACE>;
template <class... R> using seq = peg::seq<skip, R...>;
template <class R> using star = peg::star<skip, R>;
template <class R> using plus = peg::plus<skip, R>;
using peg::sor;
using peg::not_at;
using peg::any_char;
using exprlang::separator;

struct EOI           : tao::pegtl::eof {};                                    // normal
struct transforms    : seq<rtransforms, EOI> {};                              // silent, entry
struct rtransforms   : seq<transform, star<seq<separator, transform>>> {};    // normal
struct transform     : sor<num_transform, str_transform> {};                  // silent
struct num_transform : seq<var, TAO_PEGTL_STRING("n="), expr> {};             // normal
struct str_transform : seq<var, TAO_PEGTL_STRING("s="), expr> {};             // normal
// Blanks are skipped between its characters, so its span ends at its last non-blank, unless
// it is one character long: a one-round repetition keeps the skip after it.
struct expr          : plus<seq<not_at<separator>, any_char>> {};            // normal
struct var           : exprlang::var_body {};                                 // atomic
struct WHITESPACE    : peg::blanks {};                                        // silent, atomic
// clang-format on

struct Grammar {
  using rules = peg::rule_list<EOI, transforms, rtransforms, transform, num_transform,
                               str_transform, expr, var, WHITESPACE>;
  using nodes = peg::rule_list<EOI, rtransforms, num_transform, str_transform, expr, var>;
};
}  // namespace tgrammar

class TParser {
 public:
  // The transform engine over `shared`: both evaluators intern into it as well.
  explicit TParser(Lexicon& shared) : lexicon(shared), tnparser(shared), tsparser(shared) {}

  // Parses a transforms text from the entry rule `transforms` into `tree`, as
  // process_transforms does; returns the error when it does not parse, rather than failing.
  [[nodiscard]] static std::optional<peg::ParseError> parse(std::string_view text, peg::Tree& tree);

  // Applies the assignments of `text` in order, each against the matching as the ones before
  // it left it, and returns the matching with one binding added or replaced per assignment.
  // Stops the process when the text does not parse or an evaluator fails.
  Matching process_transforms(std::string_view text, Matching matching);

  Lexicon& lexicon;
  TNParser tnparser;
  TSParser tsparser;

 private:
  peg::Tree tree_;  // reused by every call
};

}  // namespace corrax
