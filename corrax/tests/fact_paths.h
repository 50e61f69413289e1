// Paths of taxonomy-like facts for the engine's tests and micro-benchmarks, read by the fact
// reader with a small language of three words: an "rfact" top segment over the leaves
// subject, white space, predicate, white space, object. A word that starts with '<' is a
// variable ("var"); otherwise the middle word is a "pred" and the others are "v_name" (a
// variable in the middle has no place in the benchmark's language, but queries may try).
#pragma once

#include <optional>
#include <string_view>

#include "corrax/src/lexicon.h"
#include "corrax/src/path.h"
#include "corrax/src/peg.h"
#include "corrax/src/reader.h"

namespace corrax::testing_paths {

namespace grammar {
namespace pegtl = tao::pegtl;
// clang-format off
struct WHITESPACE : pegtl::plus<pegtl::one<' ', '\t'>> {};                         // atomic
struct word_char  : pegtl::not_one<' ', '\t', '\n', '\r'> {};
struct var        : pegtl::seq<pegtl::one<'<'>, pegtl::star<word_char>> {};       // atomic
struct v_name     : pegtl::plus<word_char> {};                                     // atomic
struct pred       : pegtl::plus<word_char> {};                                     // atomic
using skip = peg::skip<WHITESPACE>;
struct term       : peg::sor<var, v_name> {};                                      // silent
struct middle     : peg::sor<var, pred> {};                                        // silent
struct rfact      : peg::seq<skip, term, middle, term> {};                         // normal
struct EOI        : pegtl::eof {};                                                 // normal
struct fact       : peg::seq<skip, rfact, EOI> {};                                 // entry
// clang-format on

struct Grammar {
  using rules = peg::rule_list<EOI, fact, rfact, term, middle, var, v_name, pred, WHITESPACE>;
  using nodes = peg::rule_list<EOI, rfact, var, v_name, pred, WHITESPACE>;
};
}  // namespace grammar

// What a fact language without shortcuts adds to its grammar: it reads no text directly,
// plans nothing and substitutes nothing, so every fact is parsed and read again.
struct NoShortcuts {
  bool read(std::string_view /*text*/, ReaderCore& /*reader*/, CXPaths& /*paths*/) const {
    return false;
  }
  struct Plan {};
  std::optional<Plan> plan(const CXPaths& /*paths*/) const { return std::nullopt; }
  bool substitute(const Plan& /*plan*/, const Matching& /*matching*/, ReaderCore& /*reader*/,
                  CXPaths& /*paths*/) {
    return false;
  }
};

// The language: the grammar above, no shortcut past parsing.
struct WordFacts : NoShortcuts {
  static std::optional<peg::ParseError> parse(std::string_view text, peg::Tree& tree) {
    return peg::parse<grammar::Grammar, grammar::fact>(text, tree);
  }
};

class FactPaths {
 public:
  explicit FactPaths(Lexicon& lexicon) : reader(lexicon) {}

  // "animal IS0 thing", "<X1>  IS0\t<X1>": three words split at runs of blanks and tabs.
  CXPaths operator()(std::string_view text) { return reader.parse_fact(text); }

  const CXSegment& predicate(std::string_view text) {
    return is_var(text) ? reader.lexicon.intern("var", text, true)
                        : reader.lexicon.intern("pred", text, true);
  }

  // The segment a subject or object word is read as.
  const CXSegment& word(std::string_view text) {
    return reader.lexicon.intern(is_var(text) ? "var" : "v_name", text, true);
  }

  Reader<WordFacts> reader;

 private:
  static bool is_var(std::string_view text) { return !text.empty() && text[0] == '<'; }
};

}  // namespace corrax::testing_paths
