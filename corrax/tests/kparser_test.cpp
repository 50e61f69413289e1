// Tests of the knowledge grammar: sentences, sections, comments and its parse errors.
#include "corrax/src/kparser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tao/pegtl/contrib/analyze.hpp>

namespace corrax {
namespace {

std::string tree_of(std::string_view text) {
  peg::Tree tree;
  if (auto error = KParser::parse(text, tree)) return "error: " + peg::to_string(*error);
  return peg::to_string(tree.top());
}

TEST(KParser, GrammarHasNoLoopsWithoutProgress) {
  EXPECT_EQ(tao::pegtl::analyze<kgrammar::knowledge>(-1), 0u);
}

// The skip between characters and the fact delimiters are tried at every character of a
// fact; a rule that the layer cannot settle by its first byte would make each try a full
// attempt (the trees stay the same, only slower).
TEST(KParser, SkipAndDelimitersAreSettledByTheirFirstByte) {
  constexpr peg::detail::Lead skip = kgrammar::skip::lead<kgrammar::Grammar>;
  EXPECT_TRUE(skip.settled_by_first_byte());
  EXPECT_TRUE(skip.first.has[static_cast<unsigned char>('/')]);
  EXPECT_FALSE(skip.first.has[static_cast<unsigned char>('a')]);
  constexpr peg::detail::Lead delimiter =
      peg::detail::lead_of<kgrammar::Grammar, kgrammar::fact_delimiter>();
  EXPECT_TRUE(delimiter.settled_by_first_byte());
  EXPECT_FALSE(delimiter.first.has[static_cast<unsigned char>('a')]);
}

TEST(KParser, RuleNamesFollowTheEnumeration) {
  const std::string_view* names = peg::rule_names<kgrammar::Grammar>;
  EXPECT_EQ(names[(peg::rule_index<kgrammar::Grammar, kgrammar::EOI>)], "EOI");
  EXPECT_EQ(names[(peg::rule_index<kgrammar::Grammar, kgrammar::rknowledge>)], "rknowledge");
  EXPECT_EQ(names[(peg::rule_index<kgrammar::Grammar, kgrammar::WHITESPACE>)], "WHITESPACE");
  EXPECT_EQ(names[(peg::rule_index<kgrammar::Grammar, kgrammar::output_section>)],
            "output_section");
}

// Where blanks and comments land decides the texts handed to the fact, condition and
// transform readers, so the spans are checked exactly.
TEST(KParser, TreeShapesAndSpans) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      // A fact's text excludes the blank before its terminator, which is a child of
      // rknowledge; both terminators read the same.
      {"human IS1 animal ◊",
       R"(rknowledge "human IS1 animal ◊" (fact "human IS1 animal" (WHITESPACE " ", )"
       R"(WHITESPACE " "), WHITESPACE " "), EOI "")"},
      {"human IS1 animal <>",
       R"(rknowledge "human IS1 animal <>" (fact "human IS1 animal" (WHITESPACE " ", )"
       R"(WHITESPACE " "), WHITESPACE " "), EOI "")"},
      // A one-character text keeps the skip that follows it.
      {"A ◊", R"(rknowledge "A ◊" (fact "A " (WHITESPACE " ")), EOI "")"},
      // Two antecedents; the blank before the terminator belongs to a single consequent.
      {"AA -> BB -> CC ◊",
       R"(rknowledge "AA -> BB -> CC ◊" (rule "AA -> BB -> CC " (antecedents "AA ->" )"
       R"((fact "AA", WHITESPACE " "), WHITESPACE " ", antecedents "BB ->" (fact "BB", )"
       R"(WHITESPACE " "), WHITESPACE " ", consequents "CC " (fact "CC", WHITESPACE " "))), )"
       R"(EOI "")"},
      {"AA → BB → CC ◊",
       R"(rknowledge "AA → BB → CC ◊" (rule "AA → BB → CC " (antecedents "AA →" )"
       R"((fact "AA", WHITESPACE " "), WHITESPACE " ", antecedents "BB →" (fact "BB", )"
       R"(WHITESPACE " "), WHITESPACE " ", consequents "CC " (fact "CC", WHITESPACE " "))), )"
       R"(EOI "")"},
      // With one-character facts the blanks sit inside the facts.
      {"A -> B ◊",
       R"(rknowledge "A -> B ◊" (rule "A -> B " (antecedents "A ->" (fact "A " )"
       R"((WHITESPACE " ")), WHITESPACE " ", consequents "B " (fact "B " (WHITESPACE " ")))), )"
       R"(EOI "")"},
      // Two consequents: the blank before the terminator is a child of rknowledge.
      {"AA -> CC ; DD ◊",
       R"(rknowledge "AA -> CC ; DD ◊" (rule "AA -> CC ; DD" (antecedents "AA ->" )"
       R"((fact "AA", WHITESPACE " "), WHITESPACE " ", consequents "CC ; DD" (fact "CC", )"
       R"(WHITESPACE " ", WHITESPACE " ", fact "DD")), WHITESPACE " "), EOI "")"},
      {"AA -> CC ∧ DD ◊",
       R"(rknowledge "AA -> CC ∧ DD ◊" (rule "AA -> CC ∧ DD" (antecedents "AA ->" )"
       R"((fact "AA", WHITESPACE " "), WHITESPACE " ", consequents "CC ∧ DD" (fact "CC", )"
       R"(WHITESPACE " ", WHITESPACE " ", fact "DD")), WHITESPACE " "), EOI "")"},
      // Both sections, transforms first; section texts exclude the blanks at their ends.
      {"AA {={ <X1> n= 1 }=} {?{ <X1> > 0 }?} -> BB ◊",
       R"(rknowledge "AA {={ <X1> n= 1 }=} {?{ <X1> > 0 }?} -> BB ◊" (rule )"
       R"("AA {={ <X1> n= 1 }=} {?{ <X1> > 0 }?} -> BB " (antecedents )"
       R"("AA {={ <X1> n= 1 }=} {?{ <X1> > 0 }?} ->" (fact "AA", WHITESPACE " ", )"
       R"(WHITESPACE " ", transforms "<X1> n= 1" (WHITESPACE " ", WHITESPACE " "), )"
       R"(WHITESPACE " ", WHITESPACE " ", WHITESPACE " ", conditions "<X1> > 0" )"
       R"((WHITESPACE " ", WHITESPACE " "), WHITESPACE " ", WHITESPACE " "), WHITESPACE " ", )"
       R"(consequents "BB " (fact "BB", WHITESPACE " "))), EOI "")"},
      // Terminators, arrows and separators mean nothing inside a section.
      {"AA {?{<X0> eq ◊}?} -> BB ◊",
       R"(rknowledge "AA {?{<X0> eq ◊}?} -> BB ◊" (rule "AA {?{<X0> eq ◊}?} -> BB " )"
       R"((antecedents "AA {?{<X0> eq ◊}?} ->" (fact "AA", WHITESPACE " ", conditions )"
       R"("<X0> eq ◊" (WHITESPACE " ", WHITESPACE " "), WHITESPACE " "), WHITESPACE " ", )"
       R"(consequents "BB " (fact "BB", WHITESPACE " "))), EOI "")"},
      // An output section in place of consequent facts.
      {"AA -> {<{ out put }>} ◊",
       R"(rknowledge "AA -> {<{ out put }>} ◊" (rule "AA -> {<{ out put }>}" (antecedents )"
       R"("AA ->" (fact "AA", WHITESPACE " "), WHITESPACE " ", consequents "{<{ out put }>}" )"
       R"((WHITESPACE " ", output "out put" (WHITESPACE " "), WHITESPACE " ")), )"
       R"(WHITESPACE " "), EOI "")"},
      // A comment between sentences makes no node.
      {"AA ◊ /* note */ BB ◊",
       R"(rknowledge "AA ◊ /* note */ BB ◊" (fact "AA", WHITESPACE " ", WHITESPACE " ", )"
       R"(WHITESPACE " ", fact "BB", WHITESPACE " "), EOI "")"},
      // A comment inside a fact stays in its text, a terminator in it included.
      {"AA /* ◊ */ BB ◊", R"(rknowledge "AA /* ◊ */ BB ◊" (fact "AA /* ◊ */ BB" (WHITESPACE " ", )"
                          R"(WHITESPACE " "), WHITESPACE " "), EOI "")"},
      // So does a closing delimiter inside a comment within a section.
      {"AA {?{a /* }?} */ b}?} -> BB ◊",
       R"(rknowledge "AA {?{a /* }?} */ b}?} -> BB ◊" (rule "AA {?{a /* }?} */ b}?} -> BB " )"
       R"((antecedents "AA {?{a /* }?} */ b}?} ->" (fact "AA", WHITESPACE " ", conditions )"
       R"("a /* }?} */ b" (WHITESPACE " ", WHITESPACE " "), WHITESPACE " "), WHITESPACE " ", )"
       R"(consequents "BB " (fact "BB", WHITESPACE " "))), EOI "")"},
      // A "/*" without its "*/" is text.
      {"AA /* BB ◊",
       R"(rknowledge "AA /* BB ◊" (fact "AA /* BB" (WHITESPACE " ", WHITESPACE " "), )"
       R"(WHITESPACE " "), EOI "")"},
      // A comment runs to the first "*/", over the openers and terminators in it; openers
      // left without a closer are text.
      {"AA /* x ◊ /* y */ BB ◊",
       R"(rknowledge "AA /* x ◊ /* y */ BB ◊" (fact "AA /* x ◊ /* y */ BB" (WHITESPACE " ", )"
       R"(WHITESPACE " "), WHITESPACE " "), EOI "")"},
      {"AA /* /* BB ◊",
       R"(rknowledge "AA /* /* BB ◊" (fact "AA /* /* BB" (WHITESPACE " ", WHITESPACE " ", )"
       R"(WHITESPACE " "), WHITESPACE " "), EOI "")"},
      // A leading comment and its blank are skipped before rknowledge.
      {"/* c */ AA ◊", R"(WHITESPACE " ", rknowledge "AA ◊" (fact "AA", WHITESPACE " "), EOI "")"},
      {"/* c */AA ◊", R"(rknowledge "AA ◊" (fact "AA", WHITESPACE " "), EOI "")"},
      // Blanks after the last terminator: a child of rknowledge when it holds one sentence,
      // a top-level node otherwise.
      {"AA ◊ /* x */",
       R"(rknowledge "AA ◊ /* x */" (fact "AA", WHITESPACE " ", WHITESPACE " "), EOI "")"},
      {"AA ◊ BB ◊ /* x */",
       R"(rknowledge "AA ◊ BB ◊" (fact "AA", WHITESPACE " ", WHITESPACE " ", fact "BB", )"
       R"(WHITESPACE " "), WHITESPACE " ", EOI "")"},
      // Variables are not cut at "<" or ">"; "<>" is a terminator wherever it stands.
      {"<X0> IS1 <X1> ◊", R"(rknowledge "<X0> IS1 <X1> ◊" (fact "<X0> IS1 <X1>" (WHITESPACE " ", )"
                          R"(WHITESPACE " "), WHITESPACE " "), EOI "")"},
      {"AA<>BB◊", R"(rknowledge "AA<>BB◊" (fact "AA", fact "BB"), EOI "")"},
      {"a - b < c > d { e ◊",
       R"(rknowledge "a - b < c > d { e ◊" (fact "a - b < c > d { e" (WHITESPACE " ", )"
       R"(WHITESPACE " ", WHITESPACE " ", WHITESPACE " ", WHITESPACE " ", WHITESPACE " ", )"
       R"(WHITESPACE " ", WHITESPACE " "), WHITESPACE " "), EOI "")"},
      // Line breaks are blanks like any other.
      {"AA ◊\r\nBB ◊",
       "rknowledge \"AA ◊\r\nBB ◊\" (fact \"AA\", WHITESPACE \" \", WHITESPACE \"\r\n\", "
       "fact \"BB\", WHITESPACE \" \"), EOI \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(tree_of(c.text), c.tree) << c.text;
}

TEST(KParser, RejectsMalformedKnowledge) {
  const char* cases[] = {
      "",
      "◊",
      "AA",                 // no terminator
      "AA ◊ BB",            // the last sentence needs one too
      "AA -> ◊",            // no consequent
      "AA -> BB",           // a rule needs its terminator
      "AA {?{}?} -> BB ◊",  // an empty section is no section
      "AA {={}=} -> BB ◊",
      "AA -> {<{}>} ◊",
      "AA {?{ c }?} {={ t }=} -> BB ◊",  // conditions before transforms
      "AA {?{ c -> BB ◊",                // unclosed section
      "AA -> {<{ out }>} ; BB ◊",        // an output section stands alone
      "AA ; BB ◊",                       // separators only between consequents
      "AA ◊ ◊",
      "AA /* \xff */ BB ◊",  // a comment holds characters, not any bytes
  };
  for (const char* text : cases) {
    peg::Tree tree;
    EXPECT_TRUE(KParser::parse(text, tree).has_value()) << text;
    EXPECT_EQ(tree.size(), 0u) << text;
  }
}

// The text of the first node of `rule`, in pre-order; nothing when there is none.
std::optional<std::string_view> first_text(peg::Nodes nodes, std::size_t rule) {
  for (peg::Node node : nodes) {
    if (node.rule() == rule) return node.text();
    if (auto text = first_text(node.children(), rule)) return text;
  }
  return std::nullopt;
}

// Between any two characters of a fact or section the parser tries a comment, and an opener
// without a closer used to be scanned to the end of the text each time: a megabyte of "/* "
// took hours. Now the first failed scan settles every opener after it.
TEST(KParser, OpenersWithoutACloserCostOneScan) {
  std::string openers;
  for (int i = 0; i < 350000; ++i) openers += "/* ";
  const std::string inner = openers.substr(0, openers.size() - 1);
  const struct {
    std::string text;
    std::size_t rule;
    std::string span;
  } cases[] = {
      {"AA " + openers + "BB ◊", peg::rule_index<kgrammar::Grammar, kgrammar::fact>,
       "AA " + openers + "BB"},
      {"AA {?{ " + openers + "}?} -> BB ◊",
       peg::rule_index<kgrammar::Grammar, kgrammar::conditions>, inner},
      {"AA -> {<{ " + openers + "}>} ◊", peg::rule_index<kgrammar::Grammar, kgrammar::output>,
       inner},
  };
  for (const auto& c : cases) {
    peg::Tree tree;
    ASSERT_FALSE(KParser::parse(c.text, tree)) << c.text.substr(0, 10);
    EXPECT_EQ(first_text(tree.top(), c.rule), c.span) << c.text.substr(0, 10);
  }
}

TEST(KParser, PrintsTheFurthestFailure) {
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"", " --> 1:1\n  |\n1 | \n  | ^---\n  |\n  = expected rknowledge"},
      {"A {?{}?} -> B ◊",
       " --> 1:6\n  |\n1 | A {?{}?} -> B ◊\n  |      ^---\n  |\n  = expected conditions"},
      // Several lines: the line feed ending the line is shown. The unclosed section fails
      // on a literal, which is not tracked; the fact tried before it is.
      {"AA ◊\nBB -> {<{ x\nyy",
       " --> 2:7\n  |\n2 | BB -> {<{ x\u240a\n  |       ^---\n  |\n  = expected fact"},
      // A tab before the column is kept in the caret line.
      {"AA ◊\n\tBB -> CC",
       " --> 2:8\n  |\n2 | \tBB -> CC\n  | \t      ^---\n  |\n  = expected antecedents"},
      // CR LF ends a line and is shown; a lone CR is an ordinary column.
      {"AA ◊\r\nBB\r\n",
       " --> 2:1\n  |\n2 | BB\u240d\u240a\n  | ^---\n  |\n  = expected EOI or antecedents"},
      {"AA ◊\rBB -> CC",
       " --> 1:12\n  |\n1 | AA ◊\u240dBB -> CC\n  |            ^---\n  |\n"
       "  = expected antecedents"},
      // Columns count characters, not bytes.
      {"é ◊ ü -> ", " --> 1:10\n  |\n1 | é ◊ ü -> \n  |          ^---\n  |\n  = expected fact"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree_of(c.text), std::string("error: ") + c.printed);
}

TEST(KParser, WalksByRule) {
  peg::Tree tree;
  const std::string text = "AA {?{ c }?} -> BB ; CC ◊ DD ◊";
  ASSERT_FALSE(KParser::parse(text, tree));
  std::string seen;
  for (peg::Node sentence : tree.top().front().children()) {
    if (sentence.is<kgrammar::Grammar, kgrammar::fact>())
      seen += "fact:" + std::string(sentence.text()) + " ";
    if (!sentence.is<kgrammar::Grammar, kgrammar::rule>()) continue;
    for (peg::Node part : sentence.children()) {
      for (peg::Node piece : part.children()) {
        if (!piece.is<kgrammar::Grammar, kgrammar::WHITESPACE>()) {
          seen += std::string(piece.name()) + ":" + std::string(piece.text()) + " ";
        }
      }
    }
  }
  EXPECT_EQ(seen, "fact:AA conditions:c  fact:BB fact:CC fact:DD ");
}

}  // namespace
}  // namespace corrax
