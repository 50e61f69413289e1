// Tests of the transforms grammar and engine.
#include "corrax/src/transform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tao/pegtl/contrib/analyze.hpp>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/tests/failure.h"

namespace corrax {
namespace {

using ::testing::EndsWith;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;

TEST(TGrammar, HasNoLeftRecursionOrEmptyLoops) {
  EXPECT_EQ(tao::pegtl::analyze<tgrammar::transforms>(-1), 0u);
}

// A transform engine with <X0> bound to 2, as a fact would bind it.
class TParserTest : public ::testing::Test {
 protected:
  // The 2 is interned as v_name, so the numeric tests read a number from a segment that is not
  // called v_decimal, and concat results that start with <X0> are called v_name.
  TParserTest() { matching.insert(var("<X0>"), lexicon.intern("v_name", "2", true)); }
  const CXSegment& var(std::string_view text) { return lexicon.intern("var", text, true); }
  // The text bound to `name` after the transforms, or "unbound".
  std::string_view bound(const Matching& m, std::string_view name) {
    const CXSegment* value = m.find(var(name));
    return value == nullptr ? "unbound" : value->text.view();
  }

  // Must stay ahead of tparser, which is built with it and whose two evaluators refer to it as
  // well.
  Lexicon lexicon;
  TParser tparser{lexicon};
  Matching matching;
};

// One shared lexicon is what lets the tests below compare a bound result by address with a segment
// they intern themselves.
TEST_F(TParserTest, EvaluatorsShareTheLexicon) {
  EXPECT_EQ(&tparser.lexicon, &lexicon);
  EXPECT_EQ(&tparser.tnparser.lexicon, &lexicon);
  EXPECT_EQ(&tparser.tsparser.lexicon, &lexicon);
}

TEST_F(TParserTest, NumericAssignmentBindsAnInternedDecimal) {
  const Matching result = tparser.process_transforms("<X1> n= <X0> + 1", matching);
  ASSERT_EQ(result.size(), 2u);
  const CXSegment* value = result.find(var("<X1>"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value, &lexicon.intern("v_decimal", "3", true));
  EXPECT_EQ(bound(result, "<X0>"), "2");
}

// In the first row <X1> becomes 2 + 1 = 3 and <X2> 3 * 2 = 6, which makes three bindings with
// <X0>. Assigning a bound variable replaces its value, so (2 + 1) * 10 leaves a single <X0> = 30.
// Values also pass between the evaluators: 2 ** 3 gives 8, and concat joins it with 2 to 82.
TEST_F(TParserTest, EachAssignmentSeesTheOnesBefore) {
  const struct {
    std::string_view text, var, value;
    std::size_t size;
  } cases[] = {
      {"<X1> n= <X0> + 1 ; <X2> n= <X1> * 2", "<X2>", "6", 3},
      {"<X1> n= <X0> + 1 ∧ <X2> n= <X1> * 2", "<X2>", "6", 3},
      {"<X1>n=<X0>+1;<X2>n=<X1>*2", "<X2>", "6", 3},
      {"<X1>n=<X0>+1∧<X2>n=<X1>*2", "<X2>", "6", 3},
      {"<X0> n= <X0> + 1", "<X0>", "3", 1},
      {"<X0> n= <X0> + 1 ; <X0> n= <X0> * 10", "<X0>", "30", 1},
      {"<X1> s= len abc ; <X2> n= <X1> * 2", "<X2>", "6", 3},
      {"<X1> n= <X0> ** 3 ; <X1> s= concat <X1> <X0>", "<X1>", "82", 2},
      {"<Total> n= <X0> + 0", "<Total>", "2", 2},
      {"<X1> n=\t1\n+ 2\r\n", "<X1>", "3", 2},
  };
  for (const auto& c : cases) {
    // The matching handed in must come out of each call unchanged. Otherwise <X1> and <X2> of the
    // first rows would still be there when the fifth row expects a size of 1.
    const Matching result = tparser.process_transforms(c.text, matching);
    EXPECT_EQ(bound(result, c.var), c.value) << c.text;
    EXPECT_EQ(result.size(), c.size) << c.text;
  }
}

TEST_F(TParserTest, StringAssignmentConcatenatesUnderTheFirstOperandsName) {
  matching.insert(var("<X1>"), lexicon.intern("v_name", "apes", true));
  const Matching result = tparser.process_transforms("<X2> s= concat <X0> <X1>", matching);
  EXPECT_EQ(result.find(var("<X2>")), &lexicon.intern("v_name", "2apes", true));
}

TEST_F(TParserTest, ExpressionsAreTrimmedOfBlanks) {
  // the evaluator sees "1 +" without the blanks around it
  EXPECT_THAT(corrax::failure_of([&] {
                // The failure is provoked on purpose: the message quotes the expression as the
                // evaluator received it, which makes the trimming visible.
                tparser.process_transforms("<X1> n=   1 +  \t; <X2> n= 1 + 1", matching);
              }),
              HasSubstr("These do not seem like transforms: \"1 +\"\n\n"));
  // ... except after a one-character expression: a one-round repetition keeps its skip
  EXPECT_THAT(corrax::failure_of(
                  [&] { tparser.process_transforms("<X1> n= x  ; <X2> n= 1 + 1", matching); }),
              HasSubstr("These do not seem like transforms: \"x  \"\n\n"));
  // Here the trimmed expressions are complete. The blanks that end the whole text are accepted
  // too, though a blank at its start is not.
  const Matching result =
      tparser.process_transforms("<X1> s=  concat a b  ; <X2> n=  1 + 1  ", matching);
  EXPECT_EQ(bound(result, "<X1>"), "ab");
  EXPECT_EQ(bound(result, "<X2>"), "2");
}

// The "n" or "s" and its "=" must be joined, and a separator must stand between two assignments,
// not at the end or doubled. The message quotes the whole text and its matching lacks <X1> even
// where the first assignment is well formed, because the whole text is parsed before anything is
// evaluated.
TEST_F(TParserTest, TextsOutsideTheGrammarStopWithTheMatchingHandedIn) {
  const std::string_view rejected[] = {
      "<X1> n = <X0> + 1",
      "<X1> n= <X0> + 1 ;",
      "<X1> n= ; <X2> n= 1 + 1",
      "<X1> n=",
      "<x1> n= <X0> + 1",
      "",
      "; <X1> n= 1 + 1",
      "<X1> x= 1 + 1",
      "<X1> s = concat a b",
      "<X1> n= 1 + 1 ;; <X2> n= 1 + 1",
      " <X1> n= 1 + 1",
      "<X1> n= 1 + 1 ∧",
      "X1 n= 1 + 1",
      "<X1> N= 1 + 1",
  };
  for (std::string_view text : rejected) {
    EXPECT_THAT(
        corrax::failure_of([&] { tparser.process_transforms(text, matching); }),
        HasSubstr("These do not seem like transforms: \"" + std::string(text) + "\"\n\nerr: "))
        << text;
    EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms(text, matching); }),
                EndsWith("\n\nmatching: <X0> = 2\n"))
        << text;
  }
}

TEST_F(TParserTest, ParseFailureMessageHoldsThePrintedErrorAndTheMatching) {
  // The x is the 13th character and stands where a variable should begin, hence 1:13. The expected
  // text breaks off after "expected ", which leaves the list of rule names unchecked here.
  const std::string_view text = "<X1> n= 1 ; x";
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms(text, matching); }),
              StartsWith("These do not seem like transforms: \"<X1> n= 1 ; x\"\n\nerr:  --> 1:13\n"
                         "  |\n1 | <X1> n= 1 ; x\n  |             ^---\n  |\n  = expected "));
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms(text, matching); }),
              EndsWith("\n\nmatching: <X0> = 2\n"));
}

// Failures inside an evaluator reach the caller with the evaluator's own message, without the
// surrounding assignment.
TEST_F(TParserTest, EvaluatorFailuresStop) {
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms("<X1> n= <X9> + 1", matching); }),
              StrEq("number segment\n"));
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms("<X1> s= len <X9>", matching); }),
              StrEq("segment\n"));
  // A lone variable passes the transforms grammar and is refused only by the numeric evaluator, so
  // the message quotes "<X1>" and not the whole text.
  EXPECT_THAT(corrax::failure_of(
                  [&] { tparser.process_transforms("<X1> n= 1 + 1 ; <X2> n= <X1>", matching); }),
              HasSubstr("These do not seem like transforms: \"<X1>\""));
  // The start is <X0>, a valid 2; the length "a" is what cannot be read as an unsigned number.
  EXPECT_THAT(corrax::failure_of([&] {
                tparser.process_transforms("<X1> s= len abc ; <X2> s= substring abc <X0> a",
                                           matching);
              }),
              StrEq("die\n"));
}

// Binding ab to <X1> succeeds, as a binding carries no demand on its text; the failure comes when
// the second assignment reads it as a number.
TEST_F(TParserTest, ALaterAssignmentMaySeeANumberThatIsNotOne) {
  EXPECT_THAT(corrax::failure_of([&] {
                tparser.process_transforms("<X1> s= concat a b ; <X2> n= <X1> + 1", matching);
              }),
              HasSubstr("This do not seem like a number: \"ab\""));
}

// The matching a message ends with is the one at the failing assignment: the one handed in
// and what the assignments before it bound; of a long one, the first and last ten bindings.
TEST_F(TParserTest, MessagesEndWithTheBindingsOrAWindowOfThem) {
  // the window of <X0> = 2, <Y1> = w1 ... <Y29> = w29
  const std::string window =
      "matching: <X0> = 2, <Y1> = w1, <Y2> = w2, <Y3> = w3, <Y4> = w4, <Y5> = w5, <Y6> = w6, "
      "<Y7> = w7, <Y8> = w8, <Y9> = w9, …[10 bindings left out]…, <Y20> = w20, <Y21> = w21, "
      "<Y22> = w22, <Y23> = w23, <Y24> = w24, <Y25> = w25, <Y26> = w26, <Y27> = w27, "
      "<Y28> = w28, <Y29> = w29\n";
  // Columns count within the text being parsed: 1:12 is one past the 11 characters of the whole
  // transforms text, while 1:4 is one past "len", the expression alone. In the second row the list
  // already holds <X1> = ab, bound before the failing assignment.
  const struct {
    bool many;  // <Y1> to <Y29> bound after <X0>
    std::string_view text;
    std::string message;
  } cases[] = {
      {false, "<X1> n= 1 ;",
       "These do not seem like transforms: \"<X1> n= 1 ;\"\n\nerr:  --> 1:12\n  |\n"
       "1 | <X1> n= 1 ;\n  |            ^---\n  |\n  = expected var\n\nmatching: <X0> = 2\n"},
      {false, "<X1> s= concat a b ; <X2> n= <X1> + 1",
       "This do not seem like a number: \"ab\"\n\nerr: invalid float literal\n\n"
       "matching: <X0> = 2, <X1> = ab\n"},
      {true, "<Y29> n= <Y29> * 2",
       "This do not seem like a number: \"w29\"\n\nerr: invalid float literal\n\n" + window},
      {true, "<Z> s= len",
       "These do not seem like transforms: \"len\"\n\nerr:  --> 1:4\n  |\n1 | len\n"
       "  |    ^---\n  |\n  = expected var, v_decimal, or v_string\n\n" +
           window},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, so that the many bindings of one row do not reach the next.
    Matching handed_in = matching;
    // With many set this adds 29 bindings to <X0>, 30 in all. Ten shown at each end leave out
    // <Y10> to <Y19>, the 10 that the window mentions. The list follows the order of insertion;
    // sorted by text, <Y10> would come before <Y2>.
    for (int i = 1; c.many && i < 30; ++i) {
      handed_in.insert(var("<Y" + std::to_string(i) + ">"),
                       lexicon.intern("v_name", "w" + std::to_string(i), true));
    }
    EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms(c.text, handed_in); }),
                StrEq(c.message))
        << c.text;
  }
}

}  // namespace
}  // namespace corrax
