// Tests of the help lines for common mistakes and of the shown form of unseen characters.
#include "taxoprobe/src/hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taxoprobe {
namespace {

TEST(Shown, WritesUnseenCharactersByTheirCodeAndControlsAsSymbols) {
  const struct {
    std::string text;
    // This member shares its name with the function under test but does not hide it, since the
    // call in the loop below stands outside the struct.
    std::string shown;
  } cases[] = {
      {"dog IS1 mammal \u25CA", "dog IS1 mammal \u25CA"},
      {"caf\u00E9 \u2192 \u2227", "caf\u00E9 \u2192 \u2227"},  // seen, if not ASCII
      {"dog\u200B", "dog<U+200B>"},
      {"a\u00A0b\u202Fc\u3000", "a<U+00A0>b<U+202F>c<U+3000>"},
      {"\uFEFFdog", "<U+FEFF>dog"},
      {"mam\u202Emal", "mam<U+202E>mal"},
      {"\u2066x\u2069", "<U+2066>x<U+2069>"},
      {"\U000E0041\U000E007F", "<U+E0041><U+E007F>"},
      // the ends of the table's ranges and their neighbours
      {"\u206A\u206F\u2070", "<U+206A><U+206F>\u2070"},
      {"\u009F\u00A0\u00A1", "\\u{9f}<U+00A0>\u00A1"},
      // what visible() shows stays as it shows it
      {"\x1b[2J\a", "\u241B[2J\u2407"},
      {"\xFF\u200B\xC3", "\\x{ff}<U+200B>\\x{c3}"},
      {"", ""},
  };
  // A failing row is labelled by its expected form, because the raw text would print with its
  // unseen characters still unseen.
  for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.shown) << c.shown;
}

TEST(Shown, QuotesAndCutsALongTextInItsMiddle) {
  EXPECT_EQ(shown_quote("a\u200Bb"), "\"a<U+200B>b\"");
  // The input counts 1 + 1200 + 1 = 1202 characters, with an unseen one at each end to show that
  // both ends are kept and rewritten.
  const std::string quoted = shown_quote("\u200B" + std::string(1200, 'x') + "\u00A0");
  // Each side keeps 500 characters of the input, one unseen and 499 x, so the cut is measured
  // before <U+200B> widens one character to eight. The bracket gives the length of the whole text,
  // 1,202, not the 202 left out.
  EXPECT_EQ(quoted, "\"<U+200B>" + std::string(499, 'x') + "\u2026[1,202 characters]\u2026" +
                        std::string(499, 'x') + "<U+00A0>\"");
}

// Starts with a blank because each row puts the quoted word in front of it. The hints are compared
// as whole strings, so a change of wording in the hints must be made in these constants too.
const std::string relation_help =
    " is no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2";
// Ends open, for the row to append the offending characters: one stands alone, several are joined
// by commas and a last "or", as in ".", "-" or "_".
const std::string name_help = " is no name: a name holds only ASCII letters and digits, not ";
// The rows put the list of characters, each as its code and name, between this and unseen_end.
const std::string unseen_help =
    "the text holds characters that cannot be seen or pass for blanks, and are no blanks to "
    "the language: ";
const std::string unseen_end = "; delete them, or type plain blanks";
const std::string words_help =
    "a fact is three words with blanks between them: a subject, a relation and an object, as "
    "in dog IS1 mammal";
const std::string unended_help = "every sentence ends with \u25CA or <>, the last one too";
const std::string order_help =
    "an antecedent's transforms come before its conditions: <X> IS1 <N> {={ ... }=} {?{ ... }?} "
    "-> ...";

// Each wrong word gets its own hint, the relation's before those of the names. The advice on a
// missing or needless terminator is expected only where the words themselves read: "dog HAS1 tail
// ◊" gets the relation hint alone. Six words with relations second and fifth suggest two facts run
// together, while four or five fall back to words_help. Quoted facts lose their outer blanks but
// keep inner ones, as in "a  IS1 b".
TEST(HintsFor, ExplainsAFactThatDoesNotRead) {
  const struct {
    std::string text;
    // Compared as a whole list, so an extra hint or another order fails the row too.
    std::vector<std::string> hints;
  } cases[] = {
      // the relation
      {"dog HAS1 tail \u25CA", {"\"HAS1\"" + relation_help}},
      {"dog IS mammal", {"\"IS\"" + relation_help}},
      {"dog ISA mammal", {"\"ISA\"" + relation_help}},
      {"dog is1 mammal", {"\"is1\"" + relation_help}},
      {"dog IS1a mammal", {"\"IS1a\"" + relation_help}},
      // names, each character named once, those outside ASCII with their code
      {"hot-dog IS1 food", {"\"hot-dog\"" + name_help + "\"-\""}},
      {"caf\u00E9 IS1 2.5",
       {"\"caf\u00E9\"" + name_help + "\"\u00E9\" (U+00E9)", "\"2.5\"" + name_help + "\".\""}},
      {"a.b-c.d_e IS1 x", {"\"a.b-c.d_e\"" + name_help + "\".\", \"-\" or \"_\""}},
      {"m\u0430mmal IS1 animal", {"\"m\u0430mmal\"" + name_help + "\"\u0430\" (U+0430)"}},
      {"dog HAS1 hot-dog", {"\"HAS1\"" + relation_help, "\"hot-dog\"" + name_help + "\"-\""}},
      {"<x> IS1 b",
       {"\"<x>\" is no variable: a variable is \"<\", a capital letter, letters, digits and "
        "\">\", as <X>, <Total> or <X12>"}},
      {"a IS1 <X1a>",
       {"\"<X1a>\" is no variable: a variable is \"<\", a capital letter, letters, digits and "
        "\">\", as <X>, <Total> or <X12>"}},
      // a terminator missing between two sentences
      {"dog IS1 mammal cat IS1 animal",
       {"is a \u25CA missing after \"dog IS1 mammal\"? Every sentence ends with \u25CA or <>, "
        "and a fact is three words"}},
      {"a  IS1 b\n<X> IS1 <Y> c IS1 d",
       {"is a \u25CA missing after \"a  IS1 b\"? Every sentence ends with \u25CA or <>, and a "
        "fact is three words"}},
      // a pattern written as a sentence
      {"a IS1 b \u25CA",
       {"a pattern is written without the \u25CA that ends a sentence: \"a IS1 b\""}},
      {"  <X> IS1 b <> ",
       {"a pattern is written without the \u25CA that ends a sentence: \"<X> IS1 b\""}},
      {"dog /* no */ IS1 mammal",
       {"a comment cannot stand inside a fact: put it before or after the sentence"}},
      // neither three words nor two facts
      {"dogIS1 mammal", {words_help}},
      {"dog IS1 mammal cat", {words_help}},
      {"dog IS1 mammal cat IS1", {words_help}},
      {"", {words_help}},
      {"\u25CA", {words_help}},
  };
  // This message is what selects the help on facts: the next test passes "dog HAS1 tail" with
  // another message and expects no hint.
  for (const auto& c : cases) EXPECT_EQ(hints_for(c.text, "fact pairset"), c.hints) << c.text;
}

// The hint on unseen characters comes first, whatever the message, and the hints that depend on
// the message follow. A name is not blamed again for an unseen character: "hot<U+200B>-dog" is
// faulted for its "-" alone, and "dog<U+200B>" gets no name hint. U+FEFF is named by its place, a
// byte order mark only at the start of the text.
TEST(HintsFor, NamesUnseenCharactersInAnyMessage) {
  const struct {
    std::string text;
    std::string message;
    std::vector<std::string> hints;
  } cases[] = {
      {"dog\u200B IS1 mammal \u25CA",
       "fact pairset",
       {unseen_help + "<U+200B> ZERO WIDTH SPACE" + unseen_end}},
      // a no-break space joins two words: no help about the count of words
      {"dog\u00A0IS1 mammal",
       "fact pairset",
       {unseen_help + "<U+00A0> NO-BREAK SPACE" + unseen_end}},
      {"\uFEFFdog IS1 mammal",
       "fact pairset",
       {unseen_help + "<U+FEFF> BYTE ORDER MARK at the start" + unseen_end}},
      {"x\uFEFFy IS1 z",
       "fact pairset",
       {unseen_help + "<U+FEFF> ZERO WIDTH NO-BREAK SPACE" + unseen_end}},
      {"dog IS1 mam\u202Emal",
       "fact pairset",
       {unseen_help + "<U+202E> RIGHT-TO-LEFT OVERRIDE" + unseen_end}},
      // each named once, in the order they come; the visible mistakes still get theirs
      {"a\u200B\u2060\u200B IS1 b\u2060",
       "fact pairset",
       {unseen_help + "<U+200B> ZERO WIDTH SPACE, <U+2060> WORD JOINER" + unseen_end}},
      {"hot\u200B-dog HAS1 food",
       "fact pairset",
       {unseen_help + "<U+200B> ZERO WIDTH SPACE" + unseen_end, "\"HAS1\"" + relation_help,
        "\"hot<U+200B>-dog\"" + name_help + "\"-\""}},
      {"<N>\u00A0> 3",
       "These do not seem like conditions: \"<N><U+00A0>> 3\"",
       {unseen_help + "<U+00A0> NO-BREAK SPACE" + unseen_end}},
      {"cat IS1 animal\u3000",
       "Parsing problem! expected EOI or antecedents",
       {unseen_help + "<U+3000> IDEOGRAPHIC SPACE" + unseen_end, unended_help}},
      // nothing to say
      {"<N> >> 3", "These do not seem like conditions: \"<N> >> 3\"", {}},
      {"dog HAS1 tail", "number segment", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hints_for(c.text, c.message), c.hints) << c.text;
}

// Wrong order means a {={ section straight after a {?{ section of the same antecedent, with at
// most blanks or a comment between; a stray word there, as "a", gives no hint. That help wins over
// the one on a missing end: the second such row lacks its ◊ and still gets order_help alone. Only
// the sentence where reading stopped counts, so "x ◊" hides the wrong order in the sentence after
// it.
TEST(HintsFor, ExplainsKnowledgeTheGrammarCannotCut) {
  const struct {
    std::string text;  // from where reading stopped to the end
    // An empty list means that no hint may be given. Empty text belongs here, though with the
    // "fact pairset" message it gets words_help.
    std::vector<std::string> hints;
  } cases[] = {
      {"cat IS1 animal", {unended_help}},
      {"cat IS1 animal /* the last */\n", {unended_help}},
      {"<Y> IS2 <X>", {unended_help}},
      {"<X> IS1 <Y> -> <Y> IS2 <X> \u25CA <X> IS3 <Y> -> {<{ <X> IS4 <Y> }>}", {unended_help}},
      // the sections in the wrong order, also with a comment or no blank between them, and a
      // terminator inside one
      {"<X> IS1 <Y> {?{ <Y> > 1 }?} {={ <M> n= <Y> + 1 }=} -> <X> IS2 <M> \u25CA", {order_help}},
      {"<X> IS1 <Y> {?{ <Y> > 1 }?}/* c */{={ <M> n= 1 }=} -> <X> IS2 <M>", {order_help}},
      {"<X> IS1 <Y> {?{ <Y> eq \u25CA }?}\n{={ <M> n= 1 }=} -> <X> IS2 <M> \u25CA", {order_help}},
      {"<X> IS1 <Y> {?{ <Y> > 1 }?} -> <Y> IS2 <Z> {={ <M> n= 1 }=} {?{ <M> > 1 }?} {={ <N> n= 1 "
       "}=} -> <X> IS2 <M> \u25CA",
       {order_help}},
      // nothing to say: a mistake of its own, or the sections in order in the failing sentence
      {"x {<{ a IS1 b }>} \u25CA", {}},
      {"<X> IS1 <Y> {?{ <Y> > 1 }?} a {={ <M> n= 1 }=} -> <X> IS2 <M> \u25CA", {}},
      {"<X> IS1 <Y> {={ <M> n= 1 }=} {?{ <M> > 1 }?} {?{ <M> > 2 }?} -> <X> IS2 <M> \u25CA", {}},
      {"x \u25CA <X> IS1 <Y> {?{ 1 < 2 }?} {={ <M> n= 1 }=} -> <X> IS2 <M> \u25CA", {}},
      {"<X> IS1 <Y> {?{ <Y> > 1", {}},
      {"", {}},
      {" \n", {}},
  };
  for (const auto& c : cases) {
    // The message is the same for all rows, so the differences between their hints come from the
    // text alone.
    EXPECT_EQ(hints_for(c.text, "Parsing problem! expected EOI or antecedents"), c.hints) << c.text;
  }
}

}  // namespace
}  // namespace taxoprobe
