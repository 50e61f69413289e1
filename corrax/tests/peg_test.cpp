// Tests of the PEG layer on toy grammars: skipping, rule kinds, trees, errors and the limits.
#include "corrax/src/peg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <tao/pegtl/contrib/analyze.hpp>
#include <utility>

#include "corrax/tests/failure.h"

namespace toy {
namespace peg = corrax::peg;
namespace pegtl = tao::pegtl;

// A small grammar that exercises each rule kind and combinator of the layer.
// clang-format off
struct EOI; struct word; struct number; struct words; struct some; struct pair; struct choice;
struct hidden; struct holder; struct guarded; struct peeked; struct tight; struct single;
struct either; struct group; struct chars; struct COMMENT; struct WHITESPACE;

using skip = peg::skip<WHITESPACE, COMMENT>;
// These wrappers bind the skip once, so a rule built from them takes blanks and comments between
// its elements. A rule spelled with pegtl::seq or pegtl::plus directly takes none, which is what
// makes it atomic.
template <class... R> using seq = peg::seq<skip, R...>;
template <class R> using star = peg::star<skip, R>;
template <class R> using plus = peg::plus<skip, R>;
using peg::opt;
using peg::sor;

struct EOI        : pegtl::eof {};                                          // normal
struct word       : pegtl::plus<pegtl::alpha> {};                           // atomic
struct number     : pegtl::plus<pegtl::digit> {};                           // atomic
// Matches the empty text too, and still makes a node then.
struct words      : star<word> {};                                          // normal
struct some       : plus<word> {};                                          // normal
// The skip after the word is kept even when no number follows, so "ab " belongs to the pair as a
// whole.
struct pair       : seq<word, opt<number>> {};                              // normal
// On "ab " the first alternative takes the word and the blank before it fails at the number; the
// second starts again at "a" and leaves the blank outside the choice.
struct choice     : sor<seq<word, number>, word> {};                        // normal
// Silent because Grammar lists it in rules but leaves it out of nodes.
struct hidden     : seq<word, number> {};                                   // silent
struct holder     : seq<hidden, word> {};                                   // normal
// The lookahead names a listed rule, so an error can report that rule as unexpected.
struct guarded    : seq<peg::not_at<number>, word> {};                      // normal
struct peeked     : seq<peg::at<word>, word> {};                            // normal
struct tight      : pegtl::seq<pegtl::alpha, pegtl::alpha> {};              // atomic
// One alternative, against the two of either: the pair shows how the number of failed attempts
// inside a rule changes what an error names.
struct single     : sor<number> {};                                         // normal
struct either     : sor<number, word> {};                                   // normal
// The recursion comes only after "(" is taken, so every level makes progress. Each level adds one
// node, which lets the nesting tests count levels by nodes.
struct group      : seq<pegtl::one<'('>, opt<group>, pegtl::one<')'>> {};   // normal
struct chars      : pegtl::plus<peg::any_char> {};                          // atomic
// The comment ends at the first character that is not a letter, so "#x#y" is two comments and the
// blank after "#x" is not part of it.
struct COMMENT    : pegtl::seq<pegtl::one<'#'>, pegtl::star<pegtl::alpha>> {}; // silent, atomic
// A run of blanks is one node: two spaces give WHITESPACE "  ", not two nodes.
struct WHITESPACE : peg::blanks {};                                         // normal, atomic
// clang-format on

template <class R>
struct whole : seq<R, EOI> {};

// The order of rules matters: it sets each rule's index, and tied attempts in an error are listed
// by it, so EOI comes before number. The nodes list decides which rules appear in trees; hidden
// and COMMENT are left out. The entry rule whole is in neither, so its children become the top
// nodes.
struct Grammar {
  using rules =
      peg::rule_list<EOI, word, number, words, some, pair, choice, hidden, holder, guarded, peeked,
                     tight, single, either, group, chars, COMMENT, WHITESPACE>;
  using nodes = peg::rule_list<EOI, word, number, words, some, pair, choice, holder, guarded,
                               peeked, tight, single, either, group, chars, WHITESPACE>;
};

}  // namespace toy

// A grammar of texts up to ";", "!" or "<>", to check the layer's own loop for
// (!Close ~ any character)+ against the general repetition, and the replay of a success.
namespace texts {
namespace peg = corrax::peg;
namespace pegtl = tao::pegtl;
// clang-format off
struct EOI; struct text; struct general; struct both; struct retried; struct word;
struct spaced; struct COMMENT; struct WHITESPACE;

using skip = peg::skip<WHITESPACE, COMMENT>;
template <class... R> using seq = peg::seq<skip, R...>;
template <class R> using plus = peg::plus<skip, R>;
using close = peg::sor<pegtl::one<';', '!'>, TAO_PEGTL_STRING("<>")>;

struct EOI        : pegtl::eof {};                                                    // normal
// The skip also runs between characters, so blanks inside a text become its child nodes while the
// characters themselves make none. With a single character the skip after it stays in the text: "a
// !" gives text "a ", but "ab !" gives text "ab".
struct text       : plus<seq<peg::not_at<close>, peg::any_char>> {};                 // normal
// The same language, spelled so that the layer's loop does not apply.
struct general    : plus<seq<peg::not_at<close>, peg::sor<peg::any_char>>> {};       // normal
// A text tried twice at the same place: first before "!", then alone.
struct both       : peg::sor<seq<text, pegtl::one<'!'>>, text> {};                    // normal
// The same, with another node made where the text's were before it is tried again.
struct retried    : peg::sor<seq<text, pegtl::one<'!'>>, seq<word, pegtl::one<'!'>>,
                             text> {};                                                // normal
// Shares its first letters with text, so in retried it succeeds and makes a node before the
// missing "!" rejects that alternative.
struct word       : pegtl::plus<pegtl::alpha> {};                                     // atomic
// Words around an element that may take nothing.
struct spaced     : seq<word, peg::opt<pegtl::one<'!'>>, word> {};                    // normal
struct COMMENT    : pegtl::seq<pegtl::one<'#'>, pegtl::star<pegtl::alpha>> {};        // silent, atomic
struct WHITESPACE : peg::blanks {};                                                   // normal, atomic
// clang-format on

template <class R>
struct whole : seq<R, pegtl::opt<pegtl::one<';'>>, EOI> {};

// As in the toy grammar, leaving COMMENT out of nodes makes it silent; the blanks on both sides of
// a comment stay separate nodes.
struct Grammar {
  using rules =
      peg::rule_list<EOI, text, general, both, retried, word, spaced, COMMENT, WHITESPACE>;
  using nodes = peg::rule_list<EOI, text, general, both, retried, word, spaced, WHITESPACE>;
};
}  // namespace texts

namespace corrax::peg {
namespace {

// Returns the printed error when the parse fails, so a wrong failure shows its reason in the
// mismatch.
template <class R>
std::string tree_of(std::string_view text) {
  Tree tree;
  if (auto error = parse<toy::Grammar, toy::whole<R>>(text, tree)) return to_string(*error);
  return to_string(tree.top());
}

// The "parsed: " prefix keeps an unexpected success from being mistaken for an error text.
template <class R>
std::string error_of(std::string_view text) {
  Tree tree;
  auto error = parse<toy::Grammar, toy::whole<R>>(text, tree);
  return error ? to_string(*error) : "parsed: " + to_string(tree.top());
}

TEST(Peg, GrammarHasNoLoopsWithoutProgress) {
  // The analysis returns the number of problems it found, so zero is a pass. It looks at the
  // grammar alone and parses no input.
  EXPECT_EQ(tao::pegtl::analyze<toy::whole<toy::words>>(-1), 0u);
  EXPECT_EQ(tao::pegtl::analyze<toy::whole<toy::group>>(-1), 0u);
}

// The bytes a rule can begin with, as a string of them in byte order.
template <class Rule>
std::string first_bytes_of() {
  // The table is indexed by the byte as an unsigned value, so walking it upwards gives the bytes
  // in order without a sort.
  const std::array<bool, 256> bytes = peg::first_bytes<toy::Grammar, Rule>();
  std::string out;
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    if (bytes[b]) out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string all_of(std::initializer_list<std::pair<char, char>> ranges) {
  std::string out;
  for (const auto& [lo, hi] : ranges) {
    // The counter is an int, so the loop also ends when hi is the largest char; a char counter
    // could not step past it.
    for (int c = lo; c <= hi; ++c) out.push_back(static_cast<char>(c));
  }
  // Ranges may be given in any order: sorting brings their bytes into the order first_bytes_of
  // yields for the ASCII sets used here.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Peg, FirstBytesAreTheBytesARuleCanBeginWith) {
  struct Case {
    const char* rule;
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {"blanks", first_bytes_of<toy::WHITESPACE>(), "\t\n\r "},
      {"digits", first_bytes_of<toy::number>(), all_of({{'0', '9'}})},
      {"letters", first_bytes_of<toy::word>(), all_of({{'A', 'Z'}, {'a', 'z'}})},
      {"an opener", first_bytes_of<toy::group>(), "("},
      {"either alternative", first_bytes_of<toy::either>(),
       all_of({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}})},
      {"a range", first_bytes_of<pegtl::range<'b', 'd'>>(), "bcd"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.rule;
  // the blank class is the one constant's
  std::string blank(peg::blank_bytes.begin(), peg::blank_bytes.end());
  // The constant may list its bytes in any order, so they are sorted before the comparison.
  std::sort(blank.begin(), blank.end());
  EXPECT_EQ(first_bytes_of<peg::blanks>(), blank);
}

TEST(Peg, RuleNamesAreTheTypeNamesWithoutNamespace) {
  const std::string_view* names = rule_names<toy::Grammar>;
  EXPECT_EQ(names[0], "EOI");
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((names[rule_index<toy::Grammar, toy::word>]), "word");
  EXPECT_EQ((names[rule_index<toy::Grammar, toy::WHITESPACE>]), "WHITESPACE");
  // The entry rule is not in the grammar's list, so it has no index and gets the marker for that.
  EXPECT_EQ((rule_index<toy::Grammar, toy::whole<toy::word>>), detail::no_rule);
}

TEST(Peg, StarUndoesTheSkipOfItsFailedRound) {
  EXPECT_EQ(tree_of<toy::words>("a b"),
            R"(words "a b" (word "a", WHITESPACE " ", word "b"), EOI "")");
  // The third round takes the blank, then finds no word and is undone as a whole. The enclosing
  // sequence reads the blank again before EOI, so its node stands beside words, not in it.
  EXPECT_EQ(tree_of<toy::words>("a b "),
            R"(words "a b" (word "a", WHITESPACE " ", word "b"), WHITESPACE " ", EOI "")");
  EXPECT_EQ(tree_of<toy::words>(""), R"(words "", EOI "")");
}

TEST(Peg, PlusOfOneRoundKeepsTheSkipAfterIt) {
  // Unlike star, plus keeps the blank here: after its one required round the skip is taken, and no
  // further word has to follow. From two rounds on, the trailing blank falls outside again, as the
  // next case shows.
  EXPECT_EQ(tree_of<toy::some>("a "), R"(some "a " (word "a", WHITESPACE " "), EOI "")");
  EXPECT_EQ(tree_of<toy::some>("a b "),
            R"(some "a b" (word "a", WHITESPACE " ", word "b"), WHITESPACE " ", EOI "")");
}

TEST(Peg, SequenceKeepsTheSkipBeforeAnEmptyElement) {
  EXPECT_EQ(tree_of<toy::pair>("ab "), R"(pair "ab " (word "ab", WHITESPACE " "), EOI "")");
  EXPECT_EQ(tree_of<toy::pair>("ab 12"),
            R"(pair "ab 12" (word "ab", WHITESPACE " ", number "12"), EOI "")");
}

TEST(Peg, FailedAlternativeLeavesNoNodesAndNoSkip) {
  // The word and blank made by the failed first alternative must both be gone: a leftover would
  // show as a second word, or as a blank inside choice.
  EXPECT_EQ(tree_of<toy::choice>("ab "), R"(choice "ab" (word "ab"), WHITESPACE " ", EOI "")");
  EXPECT_EQ(tree_of<toy::choice>("ab 1"),
            R"(choice "ab 1" (word "ab", WHITESPACE " ", number "1"), EOI "")");
}

TEST(Peg, SilentRuleHandsItsNodesToTheEnclosingNode) {
  // The word, blank and number matched through hidden are direct children of holder, in input
  // order, with no level between them.
  EXPECT_EQ(tree_of<toy::holder>("ab 12 cd"),
            R"(holder "ab 12 cd" (word "ab", WHITESPACE " ", number "12", WHITESPACE " ", )"
            R"(word "cd"), EOI "")");
}

TEST(Peg, LookaheadsConsumeNothingAndMakeNoNodes) {
  // In peeked the word is matched twice but appears once. Had the lookahead consumed it, the
  // second match would find the end of the text and fail.
  EXPECT_EQ(tree_of<toy::guarded>("ab"), R"(guarded "ab" (word "ab"), EOI "")");
  EXPECT_EQ(tree_of<toy::peeked>("ab"), R"(peeked "ab" (word "ab"), EOI "")");
}

TEST(Peg, AtomicRuleSkipsNothingInside) {
  EXPECT_EQ(tree_of<toy::tight>("ab"), R"(tight "ab", EOI "")");
  // The letters are matched by a PEGTL rule outside the grammar's list, so the error names tight,
  // the nearest listed rule.
  EXPECT_NE(error_of<toy::tight>("a b").find("expected tight"), std::string::npos);
}

TEST(Peg, CommentsAlternateWithWhitespaceInTheSkip) {
  // The skip takes blank, comment, blank. The comment makes no node, so two WHITESPACE nodes stand
  // side by side; in the second text two comments adjoin and only the blank after them leaves one.
  EXPECT_EQ(tree_of<toy::words>("a #x b"),
            R"(words "a #x b" (word "a", WHITESPACE " ", WHITESPACE " ", word "b"), EOI "")");
  EXPECT_EQ(tree_of<toy::words>("a#x#y b"),
            R"(words "a#x#y b" (word "a", WHITESPACE " ", word "b"), EOI "")");
}

TEST(Peg, AnyCharacterStopsAtBrokenUtf8) {
  EXPECT_EQ(tree_of<toy::chars>("a\u25ca\U0001F600"), "chars \"a\u25ca\U0001F600\", EOI \"\"");
  // The text is cut inside a three-byte sequence: nothing may read past its end.
  const std::string cut = "ab\xe2\x97";
  Tree tree;
  auto error = parse<toy::Grammar, toy::whole<toy::chars>>(cut, tree);
  ASSERT_TRUE(error.has_value());
  // chars succeeds with "ab" and stops before the incomplete sequence, so it is EOI that fails, at
  // the third column. The nodes already made are dropped with the failed parse.
  EXPECT_EQ(error->column, 3u);
  EXPECT_EQ(error->expected, std::vector<std::string_view>{"EOI"});
  EXPECT_EQ(tree.size(), 0u);
}

// In "ab !" the optional number fails at column 4 without failing pair, and then EOI fails at the
// same place. Both are the furthest attempts, so both are listed, though only EOI stopped the
// parse.
TEST(Peg, ErrorListsTheFurthestAttempts) {
  // The single attempt inside a failed rule is kept in place of the rule.
  EXPECT_EQ(error_of<toy::single>("!"), " --> 1:1\n  |\n1 | !\n  | ^---\n  |\n  = expected number");
  // Several attempts inside it give way to the rule itself.
  EXPECT_EQ(error_of<toy::either>("!"), " --> 1:1\n  |\n1 | !\n  | ^---\n  |\n  = expected either");
  // Attempts further on win over earlier ones; ties are listed in enumeration order.
  EXPECT_EQ(error_of<toy::pair>("ab !"),
            " --> 1:4\n  |\n1 | ab !\n  |    ^---\n  |\n  = expected EOI or number");
  // What a negative lookahead found is unexpected.
  EXPECT_EQ(error_of<toy::guarded>("12"),
            " --> 1:1\n  |\n1 | 12\n  | ^---\n  |\n  = unexpected number");
}

TEST(Peg, TreeIsReusedAcrossParses) {
  Tree tree;
  ASSERT_FALSE((parse<toy::Grammar, toy::whole<toy::words>>("a b c d", tree)));
  // One words, four word, three WHITESPACE and one EOI make nine; nothing is counted for the entry
  // rule.
  EXPECT_EQ(tree.size(), 9u);
  const std::string shorter = "x";
  ASSERT_FALSE((parse<toy::Grammar, toy::whole<toy::words>>(shorter, tree)));
  EXPECT_EQ(to_string(tree.top()), R"(words "x" (word "x"), EOI "")");
  EXPECT_EQ(tree.text(), "x");
  // words matches nothing here and succeeds, so it is EOI that fails. The tree must then hold
  // neither that empty node nor those of the parse before.
  ASSERT_TRUE((parse<toy::Grammar, toy::whole<toy::words>>("1", tree)));
  EXPECT_TRUE(tree.top().empty());
}

TEST(Peg, NodesWalkInInputOrder) {
  Tree tree;
  ASSERT_FALSE((parse<toy::Grammar, toy::whole<toy::holder>>("ab 12 cd", tree)));
  const Node top = tree.top().front();
  EXPECT_EQ(top.name(), "holder");
  EXPECT_TRUE((top.is<toy::Grammar, toy::holder>()));
  EXPECT_FALSE((top.is<toy::Grammar, toy::word>()));
  EXPECT_EQ(top.children().size(), 5u);
  std::string names;
  for (Node child : top.children()) {
    // Offsets are half-open byte ranges, so each child begins where the one before it ended. A "+"
    // would mark a child that has children of its own.
    names += std::string(child.name()) + "@" + std::to_string(child.begin()) + "-" +
             std::to_string(child.end()) + (child.is_leaf() ? " " : "+ ");
  }
  EXPECT_EQ(names, "word@0-2 WHITESPACE@2-3 number@3-5 WHITESPACE@5-6 word@6-8 ");
  EXPECT_EQ(tree.top().size(), 2u);
}

TEST(Peg, ModerateNestingParses) {
  const std::string text = std::string(300, '(') + std::string(300, ')');
  Tree tree;
  ASSERT_FALSE((parse<toy::Grammar, toy::whole<toy::group>>(text, tree)));
  // 300 nested groups and EOI.
  EXPECT_EQ(tree.size(), 301u);
}

// The depth must be stopped by a failure that can be caught, before the recursion uses up the
// stack. With the test above, this places the limit between 300 and 100000 levels.
TEST(Peg, DeepNestingFailsNotACrash) {
  const std::string text = std::string(100000, '(') + std::string(100000, ')');
  const auto parse_group = [&text] {
    Tree tree;
    (void)parse<toy::Grammar, toy::whole<toy::group>>(text, tree);
  };
  EXPECT_THAT(corrax::failure_of([&] { parse_group(); }),
              ::testing::ContainsRegex("nesting too deep"));
}

// The entry rule here also takes one ";" after the rule under test. That makes no node, so "a b;"
// gives the same tree as "a b".
template <class R>
std::string text_tree_of(std::string_view text) {
  Tree tree;
  if (auto error = parse<texts::Grammar, texts::whole<R>>(text, tree)) return to_string(*error);
  return to_string(tree.top());
}

TEST(Peg, TextLoopMatchesTheGeneralRepetition) {
  const char* cases[] = {"a",        "a ",       "ab",    "ab ",    "a b",       "a  b c ",
                         "a;",       "a ;",      "ab ; ", "a #x b", "a #x",      "a#x b#y",
                         "\u00e9 b", "a\tb\r\n", "a<b>c", "a <> b", "a<",        "a !",
                         " a",       ";",        "",      "a\xff",  "ab\xe2\x97"};
  for (const char* text : cases) {
    std::string general = text_tree_of<texts::general>(text);
    // Node names aside, both spellings give the same trees and the same errors.
    for (std::size_t at; (at = general.find("general")) != std::string::npos;) {
      general.replace(at, 7, "text");
    }
    EXPECT_EQ(text_tree_of<texts::text>(text), general) << text;
  }
}

// In "ab cd " the first alternative reads the text and then finds no "!", so the second wants the
// same rule at the same place. Whether that result is replayed or read anew, the nodes inside it
// must be complete and appear once.
TEST(Peg, ReplayedSuccessGivesTheSameNodes) {
  EXPECT_EQ(text_tree_of<texts::both>("ab cd "),
            R"(both "ab cd" (text "ab cd" (WHITESPACE " ")), WHITESPACE " ", EOI "")");
  EXPECT_EQ(text_tree_of<texts::both>("a  b #x c!"),
            R"(both "a  b #x c!" (text "a  b #x c" (WHITESPACE "  ", WHITESPACE " ", )"
            R"(WHITESPACE " ")), EOI "")");
  // Here the first alternative succeeds. The text has one character and so keeps the blank before
  // "!", while the blank after "!" is left for the entry rule.
  EXPECT_EQ(text_tree_of<texts::both>("a ! "),
            R"(both "a !" (text "a " (WHITESPACE " ")), WHITESPACE " ", EOI "")");
  // The text's nodes were overwritten by the second alternative's: it is read again.
  EXPECT_EQ(text_tree_of<texts::retried>("ab cd"),
            R"(retried "ab cd" (text "ab cd" (WHITESPACE " ")), EOI "")");
  // With more than one character the text gives up its trailing blank, which becomes a child of
  // retried instead.
  EXPECT_EQ(text_tree_of<texts::retried>("ab cd !"),
            R"(retried "ab cd !" (text "ab cd" (WHITESPACE " "), WHITESPACE " "), EOI "")");
  EXPECT_EQ(text_tree_of<texts::both>("a b;"),
            R"(both "a b" (text "a b" (WHITESPACE " ")), EOI "")");
}

// The sequence skips on both sides of the optional "!". When "!" is absent, the second skip starts
// where the first ended and must add nothing: "ab cd" has one blank node, not two. In "ab ! cd"
// the two nodes are the blanks on either side of "!", which itself makes none.
TEST(Peg, SkipAfterAnElementThatTookNothingIsTheSkipBeforeIt) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"ab cd", R"(spaced "ab cd" (word "ab", WHITESPACE " ", word "cd"), EOI "")"},
      {"ab #x cd",
       R"(spaced "ab #x cd" (word "ab", WHITESPACE " ", WHITESPACE " ", word "cd"), EOI "")"},
      {"ab ! cd",
       R"(spaced "ab ! cd" (word "ab", WHITESPACE " ", WHITESPACE " ", word "cd"), EOI "")"},
      {"ab!cd", R"(spaced "ab!cd" (word "ab", word "cd"), EOI "")"},
      {"ab!#x cd", R"(spaced "ab!#x cd" (word "ab", WHITESPACE " ", word "cd"), EOI "")"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_tree_of<texts::spaced>(c.text), c.tree) << c.text;
}

TEST(ParseError, PrintsSixLines) {
  const struct {
    // The values are, in order, line, column, text of the line, expected rules and unexpected
    // rules.
    ParseError error;
    std::string printed;
  } cases[] = {
      {{1, 1, "", {}, {}}, " --> 1:1\n  |\n1 | \n  | ^---\n  |\n  = unknown parsing error"},
      {{1, 3, "ab\r\n", {"x"}, {}},
       " --> 1:3\n  |\n1 | ab\u240d\u240a\n  |   ^---\n  |\n  = expected x"},
      {{12, 4, "\ta\u00e9b\n", {"x", "y"}, {}},
       "  --> 12:4\n   |\n12 | \ta\u00e9b\u240a\n   | \t  ^---\n   |\n   = expected x or y"},
      {{2, 1, "z", {"a", "b", "c"}, {"d"}},
       " --> 2:1\n  |\n2 | z\n  | ^---\n  |\n  = unexpected d; expected a, b, or c"},
      {{2, 1, "z", {}, {"d", "e"}}, " --> 2:1\n  |\n2 | z\n  | ^---\n  |\n  = unexpected d or e"},
      {{1, 12, "a IS1 b\x1b]0;t\x07\x1b[2J\x7f\n", {"x"}, {}},
       " --> 1:12\n  |\n1 | a IS1 b\u241b]0;t\u2407\u241b[2J\u2421\u240a\n  |            ^---\n  "
       "|\n"
       "  = expected x"},
      {{3, 200, std::string(300, 'x'), {"y"}, {}},
       " --> 3:200\n  |\n3 | \u2026" + std::string(160, 'x') + "\u2026\n  | " +
           std::string(81, ' ') + "^---\n  |\n  = expected y"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(c.error), c.printed);
}

TEST(ParseError, PlacedInTheTextAPartOfItCameFrom) {
  const std::string whole = "x\n  ab !\n";
  const std::string_view part = std::string_view(whole).substr(4, 4);  // "ab !"
  Tree tree;
  const auto error = parse<toy::Grammar, toy::whole<toy::pair>>(part, tree);
  ASSERT_TRUE(error);
  // Relative to the part: "!" is its fourth byte.
  EXPECT_EQ(error->offset, 3u);
  EXPECT_EQ(message(*error), "expected EOI or number");
  const ParseError placed = in_whole(*error, whole, 4);
  EXPECT_EQ(placed.offset, 7u);
  EXPECT_EQ(
      to_string(placed, "kb.txt"),
      " --> kb.txt:2:6\n  |\n2 |   ab !\u240a\n  |      ^---\n  |\n  = expected EOI or number");
  // The error passed to in_whole is unchanged and still describes the part.
  EXPECT_EQ(to_string(*error),
            " --> 1:4\n  |\n1 | ab !\n  |    ^---\n  |\n  = expected EOI or number");
}

TEST(ParseError, CountsLinesAndColumnsAsItsPosition) {
  const struct {
    std::string_view text;
    std::size_t pos;
    std::size_t line;
    std::size_t column;
  } cases[] = {
      {"", 0, 1, 1},         {"ab\ncd", 3, 2, 1},
      {"ab\r\ncd", 5, 2, 2}, {"a\rb", 2, 1, 3},  // a lone carriage return is a column
      {"\u00e9x", 2, 1, 2},                      // columns count characters
  };
  for (const auto& c : cases) {
    const LineColumn at = line_and_column(c.text, c.pos);
    EXPECT_EQ(at.line, c.line) << c.text;
    EXPECT_EQ(at.column, c.column) << c.text;
  }
}

// A parse cut short by a failure must leave the tree fit for the next one.
TEST(Peg, ParseUnwoundByAFailureLeavesTheTreeFitForTheNext) {
  Tree tree;
  const std::string deep = std::string(100000, '(') + std::string(100000, ')');
  // The same tree is used for all three parses, so whatever the unwound one leaves behind meets
  // the next.
  EXPECT_THROW((void)(parse<toy::Grammar, toy::whole<toy::group>>(deep, tree)), Failure);
  const auto error = parse<toy::Grammar, toy::whole<toy::group>>("(()", tree);
  ASSERT_TRUE(error);
  // error_of parses with a fresh tree, so attempts or positions left over from the deep parse
  // would show as a difference.
  EXPECT_EQ(to_string(*error), error_of<toy::group>("(()"));
  ASSERT_FALSE((parse<toy::Grammar, toy::whole<toy::group>>("(())", tree)));
  // The raw string needs its own delimiter, because the printed tree contains a closing
  // parenthesis followed by a quote, which would end a plain one early.
  EXPECT_EQ(to_string(tree.top()), R"x(group "(())" (group "()"), EOI "")x");
}

}  // namespace
}  // namespace corrax::peg
