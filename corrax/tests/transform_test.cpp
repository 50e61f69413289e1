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
  TParserTest() { matching.insert(var("<X0>"), lexicon.intern("v_name", "2", true)); }
  const CXSegment& var(std::string_view text) { return lexicon.intern("var", text, true); }
  // The text bound to `name` after the transforms, or "unbound".
  std::string_view bound(const Matching& m, std::string_view name) {
    const CXSegment* value = m.find(var(name));
    return value == nullptr ? "unbound" : value->text.view();
  }

  Lexicon lexicon;
  TParser tparser{lexicon};
  Matching matching;
};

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
                tparser.process_transforms("<X1> n=   1 +  \t; <X2> n= 1 + 1", matching);
              }),
              HasSubstr("These do not seem like transforms: \"1 +\"\n\n"));
  // ... except after a one-character expression: a one-round repetition keeps its skip
  EXPECT_THAT(corrax::failure_of(
                  [&] { tparser.process_transforms("<X1> n= x  ; <X2> n= 1 + 1", matching); }),
              HasSubstr("These do not seem like transforms: \"x  \"\n\n"));
  const Matching result =
      tparser.process_transforms("<X1> s=  concat a b  ; <X2> n=  1 + 1  ", matching);
  EXPECT_EQ(bound(result, "<X1>"), "ab");
  EXPECT_EQ(bound(result, "<X2>"), "2");
}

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
                HasSubstr("\n\nmatching: " + debug_form(matching) + "\n"))
        << text;
  }
}

TEST_F(TParserTest, ParseFailureMessageHoldsThePrintedErrorAndTheMatching) {
  const std::string_view text = "<X1> n= 1 ; x";
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms(text, matching); }),
              StartsWith("These do not seem like transforms: \"<X1> n= 1 ; x\"\n\nerr:  --> 1:13\n"
                         "  |\n1 | <X1> n= 1 ; x\n  |             ^---\n  |\n  = expected "));
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms(text, matching); }),
              EndsWith("\n\nmatching: " + debug_form(matching) + "\n"));
}

TEST_F(TParserTest, EvaluatorFailuresStop) {
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms("<X1> n= <X9> + 1", matching); }),
              StrEq("number segment\n"));
  EXPECT_THAT(corrax::failure_of([&] { tparser.process_transforms("<X1> s= len <X9>", matching); }),
              StrEq("segment\n"));
  EXPECT_THAT(corrax::failure_of(
                  [&] { tparser.process_transforms("<X1> n= 1 + 1 ; <X2> n= <X1>", matching); }),
              HasSubstr("These do not seem like transforms: \"<X1>\""));
  EXPECT_THAT(corrax::failure_of([&] {
                tparser.process_transforms("<X1> s= len abc ; <X2> s= substring abc <X0> a",
                                           matching);
              }),
              StrEq("die\n"));
}

TEST_F(TParserTest, ALaterAssignmentMaySeeANumberThatIsNotOne) {
  EXPECT_THAT(corrax::failure_of([&] {
                tparser.process_transforms("<X1> s= concat a b ; <X2> n= <X1> + 1", matching);
              }),
              HasSubstr("This do not seem like a number: \"ab\""));
}

}  // namespace
}  // namespace corrax
