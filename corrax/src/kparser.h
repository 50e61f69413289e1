// The knowledge grammar: cuts knowledge text into sentences (facts and rules, each closed by
// "<>" or "◊"), rules into antecedents with their transforms and conditions sections, and
// consequents or an output section. It never looks inside a fact or a section: their texts
// are read later by their own grammars. Blanks and comments are skipped between the pieces,
// and also between the characters of a fact or section text, so they lie inside its span
// when more text follows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corrax/src/peg.h"

namespace corrax {

namespace kgrammar {
// clang-format off
struct EOI; struct knowledge; struct rknowledge; struct sentence; struct rule; struct antecedents;
struct consequents; struct factset; struct fact; struct COMMENT; struct WHITESPACE;
struct conditions; struct conditions_section; struct transforms; struct transforms_section;
struct output; struct output_section;

using skip = peg::skip<WHITESPACE, COMMENT>;
template <class... R> using seq = peg::seq<skip, R...>;
template <class R> using star = peg::star<skip, R>;
template <class R> using plus = peg::plus<skip, R>;
using peg::opt;
using peg::sor;
using peg::not_at;
using peg::any_char;

using terminator = sor<TAO_PEGTL_STRING("<>"), TAO_PEGTL_STRING("◊")>;
using arrow = sor<TAO_PEGTL_STRING("->"), TAO_PEGTL_STRING("→")>;
using separator = sor<TAO_PEGTL_STRING(";"), TAO_PEGTL_STRING("∧")>;
using fact_delimiter = sor<terminator, arrow, separator, TAO_PEGTL_STRING("{={"),
                           TAO_PEGTL_STRING("{?{"), TAO_PEGTL_STRING("{<{")>;
// Text up to a closing delimiter, one character at a time.
template <class Close> using text_until = plus<seq<not_at<Close>, any_char>>;

struct EOI                : tao::pegtl::eof {};                                   // normal
// The start of input as an empty first element lets a leading comment and the blanks after
// it be skipped before the first sentence.
struct knowledge          : seq<tao::pegtl::bof, rknowledge, EOI> {};             // silent, entry
struct rknowledge         : plus<seq<sentence, terminator>> {};                   // normal
struct sentence           : sor<rule, fact> {};                                   // silent
struct rule               : seq<plus<antecedents>, consequents> {};               // normal
struct antecedents        : seq<fact, opt<transforms_section>, opt<conditions_section>,
                                arrow> {};                                        // normal
struct consequents        : sor<factset, output_section> {};                      // normal
struct factset            : seq<fact, star<seq<separator, fact>>> {};             // silent
struct fact               : text_until<fact_delimiter> {};                        // normal
struct COMMENT            : peg::delimited<TAO_PEGTL_STRING("/*"),
                                           TAO_PEGTL_STRING("*/")> {};            // silent, atomic
struct WHITESPACE         : peg::blanks {};                                       // normal, atomic
struct conditions         : text_until<TAO_PEGTL_STRING("}?}")> {};               // normal
struct conditions_section : seq<TAO_PEGTL_STRING("{?{"), conditions,
                                TAO_PEGTL_STRING("}?}")> {};                      // silent
struct transforms         : text_until<TAO_PEGTL_STRING("}=}")> {};               // normal
struct transforms_section : seq<TAO_PEGTL_STRING("{={"), transforms,
                                TAO_PEGTL_STRING("}=}")> {};                      // silent
struct output             : text_until<TAO_PEGTL_STRING("}>}")> {};               // normal
struct output_section     : seq<TAO_PEGTL_STRING("{<{"), output,
                                TAO_PEGTL_STRING("}>}")> {};                      // silent
// clang-format on

struct Grammar {
  using rules = peg::rule_list<EOI, knowledge, rknowledge, sentence, rule, antecedents, consequents,
                               factset, fact, COMMENT, WHITESPACE, conditions, conditions_section,
                               transforms, transforms_section, output, output_section>;
  using nodes = peg::rule_list<EOI, rknowledge, rule, antecedents, consequents, fact, WHITESPACE,
                               conditions, transforms, output>;
};
}  // namespace kgrammar

struct KParser {
  // Parses knowledge text from the entry rule `knowledge` into `tree`: top-level nodes are an
  // optional WHITESPACE, rknowledge, an optional WHITESPACE and EOI. Returns the error when
  // the text does not parse. REQUIRES: `text` outlives the walk of `tree`.
  [[nodiscard]] static std::optional<peg::ParseError> parse(std::string_view text, peg::Tree& tree);
};

}  // namespace corrax
