// Tests of the fact grammar: trees, rejected texts and terms.
#include "taxoprobe/src/factgrammar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tao/pegtl/contrib/analyze.hpp>

namespace taxoprobe {
namespace {

namespace peg = corrax::peg;

// Folds both outcomes into one string, so a test can compare a tree or a failure the same way. The
// parser returns an engaged optional on failure, whose error is printed after "error: "; an empty
// one means the tree was filled.
std::string tree_of(std::string_view text) {
  peg::Tree tree;
  if (auto error = FactParser::parse(text, tree)) return "error: " + peg::to_string(*error);
  return peg::to_string(tree.top());
}

// The analysis counts grammar rules that could repeat or recurse without consuming input, which
// would hang the parser on some text. Zero is the only acceptable count; the argument -1 keeps the
// analysis from printing.
TEST(FactParser, GrammarHasNoLoopsWithoutProgress) {
  EXPECT_EQ(tao::pegtl::analyze<factgrammar::fact>(-1), 0u);
}

// Blanks inside a fact are children of rfact, while blanks before or after it are its siblings at
// the top level. A run of blanks makes one WHITESPACE node, and every accepted text ends in an EOI
// node with empty text.
TEST(FactParser, TreeShapes) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"human IS3 primate",
       R"(rfact "human IS3 primate" (v_name "human", WHITESPACE " ", pred "IS3", )"
       R"(WHITESPACE " ", v_name "primate"), EOI "")"},
      {"human  IS3 primate",
       R"(rfact "human  IS3 primate" (v_name "human", WHITESPACE "  ", pred "IS3", )"
       R"(WHITESPACE " ", v_name "primate"), EOI "")"},
      {" human IS3 primate",
       R"(WHITESPACE " ", rfact "human IS3 primate" (v_name "human", WHITESPACE " ", )"
       R"(pred "IS3", WHITESPACE " ", v_name "primate"), EOI "")"},
      {"human IS3 primate \t",
       R"(rfact "human IS3 primate" (v_name "human", WHITESPACE " ", pred "IS3", )"
       R"(WHITESPACE " ", v_name "primate"), )"
       "WHITESPACE \" \t\", EOI \"\""},
      {"<X0> ISA1 <X2>",
       R"(rfact "<X0> ISA1 <X2>" (var "<X0>", WHITESPACE " ", pred "ISA1", WHITESPACE " ", )"
       R"(var "<X2>"), EOI "")"},
      // Relations need no blank after them, and a variable subject none before them.
      {"human IS3primate",
       R"(rfact "human IS3primate" (v_name "human", WHITESPACE " ", pred "IS3", )"
       R"(v_name "primate"), EOI "")"},
      {"<X0>IS3<X1>", R"(rfact "<X0>IS3<X1>" (var "<X0>", pred "IS3", var "<X1>"), EOI "")"},
      {"ISA1 ISA1 ISA1", R"(rfact "ISA1 ISA1 ISA1" (v_name "ISA1", WHITESPACE " ", pred "ISA1", )"
                         R"(WHITESPACE " ", v_name "ISA1"), EOI "")"},
      {"X1 ISA12 42",
       R"(rfact "X1 ISA12 42" (v_name "X1", WHITESPACE " ", pred "ISA12", WHITESPACE " ", )"
       R"(v_name "42"), EOI "")"},
      {"<Abc> IS0 <X12>",
       R"(rfact "<Abc> IS0 <X12>" (var "<Abc>", WHITESPACE " ", pred "IS0", WHITESPACE " ", )"
       R"(var "<X12>"), EOI "")"},
      {"a\tIS1\r\nb",
       "rfact \"a\tIS1\r\nb\" (v_name \"a\", WHITESPACE \"\t\", pred \"IS1\", "
       "WHITESPACE \"\r\n\", v_name \"b\"), EOI \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

// A name takes letters and digits greedily: in "humanIS3 primate" it swallows "humanIS3", and
// "primate" then stands where a relation is expected. The terminator ◊ is no part of a fact, so a
// text that still carries it is rejected.
TEST(FactParser, AcceptsOnlyWellFormedFacts) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"human IS3 primate", true},
      {"animal IS0 thing", true},
      {"<X0> ISA1 <X2>", true},
      {"ISA1 ISA1 ISA1", true},
      {"human IS primate", false},
      {"human ISA primate", false},
      {"human IS3", false},
      {"human IS3 primate mammal", false},
      {"human IS3 primate ◊", false},
      {"humanIS3 primate", false},
      {"human is3 primate", false},
      {"<x0> IS1 a", false},
      {"<X0a> IS1 a", false},
      {"<> IS1 a", false},
      {"<X0 IS1 a", false},
      {"hu-man IS1 a", false},
      {"", false},
      {"caf\u00e9 IS1 a", false},
      {"a IS1 b /* c */", false},
      {"a IS1 b\xff", false},
  };
  for (const auto& c : cases) {
    peg::Tree tree;
    // The parser returns an error or nothing, so the negation is true for an accepted text.
    EXPECT_EQ(!FactParser::parse(c.text, tree), c.ok) << c.text;
  }
}

// A term reads as the rule of the one node the grammar gives it in a subject's place, set off
// by a blank; where the grammar gives it no such node, it reads as nothing.
TEST(FactParser, ReadsATermAsTheGrammarReadsItInASubjectsPlace) {
  const char* terms[] = {"human", "ISA1",   "IS3",   "42",        "z",     "<X0>",  "<Abc>",
                         "<X12>", "<Ab12>", "<Q>",   "",          "<x0>",  "<X0a>", "<>",
                         "<X",    "<X0",    "h-m",   "caf\u00e9", "<X0>>", "a<X1>", "<X1>a",
                         " a",    "a ",     "<A1b>", "<AbC12>",   "<1>"};
  // The expected value comes from the full grammar and not from a table, so read_term cannot drift
  // from what a parse of a whole fact says about the same term.
  for (const std::string_view term : terms) {
    std::optional<std::size_t> expected;
    // the tree views the text: it must outlive the walk below
    const std::string fact = std::string(term) + " IS0 x";
    peg::Tree tree;
    if (!FactParser::parse(fact, tree)) {
      // the first top-level node is rfact, or blanks before it
      const peg::Node first = tree.top().front();
      // The subject must equal the whole term. For "a " the fact is "a  IS0 x", whose subject is
      // just "a", so nothing is expected. For " a" the first top-level node is the blank, which
      // has no children, and again nothing is expected.
      if (first.has_children() && first.children().front().text() == term) {
        expected = first.children().front().rule();
      }
    }
    EXPECT_EQ(FactParser::read_term(term), expected) << term;
  }
}

// The column is where the failed rule began, not the last character that matched: "human " fills
// columns 1 to 6, so the missing relation is reported at 7 although "IS" itself was read.
TEST(FactParser, PrintsTheFurthestFailure) {
  EXPECT_EQ(tree_of("human IS primate"),
            "error:  --> 1:7\n  |\n1 | human IS primate\n  |       ^---\n  |\n"
            "  = expected pred");
  // The blank after "primate" is accepted as a trailing one, so the end of input is expected at
  // column 19, where "mammal" starts.
  EXPECT_EQ(tree_of("human IS3 primate mammal"),
            "error:  --> 1:19\n  |\n1 | human IS3 primate mammal\n  |                   ^---\n"
            "  |\n  = expected EOI");
}

}  // namespace
}  // namespace taxoprobe
