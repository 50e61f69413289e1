// The taxonomy fact grammar: one fact of the benchmark's language, a subject, a relation
// ("IS" or "ISA" with its digits) and an object, where subject and object are names or
// variables. The rule names are data: the fact reader interns every node under its rule's
// name, so they are spelled exactly as the language defines them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corrax/src/peg.h"
#include "corrax/src/reader.h"

namespace taxoprobe {

namespace factgrammar {
namespace peg = corrax::peg;
namespace pegtl = tao::pegtl;

// clang-format off
struct EOI; struct fact; struct rfact; struct var; struct pred; struct v_name; struct var_range;
struct WHITESPACE;

using skip = peg::skip<WHITESPACE>;
template <class... R> using seq = peg::seq<skip, R...>;
using peg::sor;

struct EOI        : pegtl::eof {};                                                 // normal
// The start of input as an empty first element lets leading blanks become a node before
// rfact.
struct fact       : seq<pegtl::bof, rfact, EOI> {};                               // silent, entry
struct rfact      : seq<var_range, pred, var_range> {};                           // normal
struct var        : pegtl::seq<pegtl::one<'<'>, pegtl::range<'A', 'Z'>,
                               pegtl::star<pegtl::alpha>, pegtl::star<pegtl::digit>,
                               pegtl::one<'>'>> {};                               // atomic
struct pred       : pegtl::sor<pegtl::seq<TAO_PEGTL_STRING("ISA"), pegtl::plus<pegtl::digit>>,
                               pegtl::seq<TAO_PEGTL_STRING("IS"), pegtl::plus<pegtl::digit>>>
                    {};                                                           // atomic
struct v_name     : pegtl::plus<pegtl::alnum> {};                                 // atomic
struct var_range  : sor<v_name, var> {};                                          // silent
struct WHITESPACE : peg::blanks {};                                               // normal, atomic
// clang-format on

struct Grammar {
  using rules = peg::rule_list<EOI, fact, rfact, var, pred, v_name, var_range, WHITESPACE>;
  using nodes = peg::rule_list<EOI, rfact, var, pred, v_name, WHITESPACE>;
};

// The index of `Rule` in the grammar's enumeration, which the reader's names go by.
template <class Rule>
inline constexpr std::size_t index = peg::rule_index<Grammar, Rule>;
}  // namespace factgrammar

struct FactParser {
  // Parses one fact text (no terminator) from the entry rule `fact` into `tree`: top-level
  // nodes are an optional WHITESPACE, rfact, an optional WHITESPACE and EOI. Returns the error
  // when the text does not parse. REQUIRES: `text` outlives the walk of `tree`.
  [[nodiscard]] static std::optional<corrax::peg::ParseError> parse(std::string_view text,
                                                                    corrax::peg::Tree& tree);

  // The name the reader gives the nodes of the rule with index `rule` (see rule_index), as
  // the grammar's table holds it.
  static std::string_view name(std::size_t rule);

  // The index of the rule of a subject or object place that reads the whole of `text` —
  // v_name, else var — or nullopt when neither does. Set off by blanks or the ends of a fact, such
  // a text reads as exactly that one node.
  static std::optional<std::size_t> read_term(std::string_view text);

  // Whether `text` is a plain fact: a name or variable, blanks, a relation, blanks and a name or
  // variable, nothing before or after (as told facts and antecedents are written). If so,
  // `leaves` holds the five leaves of rfact that parsing gives it, under their rules' names;
  // false for any other text, a fact or not, which only the parse reads (`leaves` is then
  // undefined).
  static bool read_plain(std::string_view text, std::array<corrax::ReaderCore::Leaf, 5>& leaves);
};

}  // namespace taxoprobe
