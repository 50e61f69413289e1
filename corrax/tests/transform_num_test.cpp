// Tests of the numeric grammar and evaluator.
#include "corrax/src/transform_num.h"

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
using ::testing::StrEq;

// analyze returns the number of problems it finds in the rules, such as a rule that can reach
// itself without consuming input, so 0 is the passing result. The -1 keeps it from printing.
TEST(TNGrammar, HasNoLeftRecursionOrEmptyLoops) {
  EXPECT_EQ(tao::pegtl::analyze<tngrammar::expr>(-1), 0u);
}

// A numeric evaluator over its own lexicon, with a helper to bind variables to texts.
class TNParserTest : public ::testing::Test {
 protected:
  // The default name is v_name, not v_decimal: an operand is read as a number from its text,
  // whatever its segment is called.
  void bind(std::string_view var, std::string_view text, std::string_view name = "v_name") {
    matching.insert(lexicon.intern("var", var, true), lexicon.intern(name, text, true));
  }
  std::string_view value(std::string_view expression) {
    return tnparser.compile(expression, matching).text;
  }

  // Declared before tnparser, which takes it in its initializer: members are built in declaration
  // order and destroyed in reverse.
  Lexicon lexicon;
  TNParser tnparser{lexicon};
  Matching matching;
};

// The text is the shortest that reads back as the same double, so 0.1 + 0.2 shows its rounding
// while 3.0 * 1 loses its point. No exponent is written, even for 10 ** 21 or 1 / 10000000. In
// "<X0>-1" the minus is the operator, not the sign of a second operand.
TEST_F(TNParserTest, EvaluatesAndWritesTheShortestText) {
  bind("<X0>", "2");
  const struct {
    std::string_view expression, text;
  } cases[] = {
      {"<X0> + 1", "3"},
      {"<X0> / 4", "0.5"},
      {"<X0> ** 10", "1024"},
      {"<X0> % 3", "2"},
      {"<X0>-1", "1"},
      {"<X0> - 1", "1"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"1 / 3", "0.3333333333333333"},
      {"3.0 * 1", "3"},
      {"1 - 1.5", "-0.5"},
      {"1 / 10000000", "0.0000001"},
      {"10 ** 21", "1000000000000000000000"},
      {"2**0.5", "1.4142135623730951"},
      {"2 ** 3", "8"},  // "**" is tried before "*"
      {"2 * -3", "-6"},
      {"007 + 0", "7"},
      {"2. + 1", "3"},
      {"1\n+\r\n2", "3"},
      {"1\t*\t2", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.expression), c.text) << c.expression;
}

// The remainder takes the sign of the left operand: -7 is -2 * 3 - 1, hence -1. A zero keeps its
// sign in the arithmetic, as 1 / -0 shows, but is written without it, as 0 * -1 shows. Negative
// left operands are spelled (0 - 7) because a leading minus would take the 7 alone and end the
// expression.
TEST_F(TNParserTest, ArithmeticGivesInfinitiesAndNaNInsteadOfFailing) {
  const struct {
    std::string_view expression, text;
  } cases[] = {
      {"1 / 0", "inf"},      {"1 / -0", "-inf"}, {"0 / 0", "NaN"},     {"5 % 0", "NaN"},
      {"(0 - 7) % 3", "-1"}, {"0 * -1", "0"},    {"10 ** 400", "inf"}, {"(0 - 10) ** 401", "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.expression), c.text) << c.expression;
}

// log is to base 2 and keeps its sign: log 8 is 3. The others are negated after the call, so floor
// -2.5 goes to -3 and then 3, and ceil 2.5 to 3 and then -3. A negated zero, as from sin 0, is
// still written as 0.
TEST_F(TNParserTest, NamedMonadicOperatorsNegateTheLibraryResultExceptLog) {
  const struct {
    std::string_view expression, text;
  } cases[] = {
      {"log 8", "3"},
      {"log 0", "-inf"},
      {"log -1", "NaN"},
      {"log 0.5", "-1"},
      {"exp 0", "-1"},
      {"exp 1", "-2.718281828459045"},
      {"cos 0", "-1"},
      {"sin 0", "0"},
      {"tan 0", "0"},
      {"floor 2.5", "-2"},
      {"ceil 2.5", "-3"},
      {"floor -2.5", "3"},
      {"asin 1", "-1.5707963267948966"},
      {"acos 0", "-1.5707963267948966"},
      {"acos 1", "0"},
      {"asin 2", "NaN"},
      {"atan 0", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.expression), c.text) << c.expression;
}

// One operator application is evaluated and the rest is dropped: "1 + 2 + 3" stops at 3, and "-1 /
// 0" is the negation of 1 with " / 0" left over. Parentheses are the way to chain: ((1 + 2) * (3 +
// 4)) - 1 is 3 * 7 - 1, or 20.
TEST_F(TNParserTest, LeadingMinusIsANegationAndTrailingTextIsIgnored) {
  const struct {
    std::string_view expression, text;
  } cases[] = {
      {"- 3", "-3"},
      {"-3", "-3"},
      {"--3", "3"},
      {"-1 / 0", "-1"},
      {"-7 % 3", "-7"},
      {"-3 + 1", "-3"},
      {"1 + 2 + 3", "3"},
      {"(1 + 2) + 3", "6"},
      {"- (1 - 3)", "2"},
      {"log (4 * 2)", "3"},
      {"((1 + 2) * (3 + 4)) - 1", "20"},
      {"( 1 + 2 )* 2", "6"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.expression), c.text) << c.expression;
}

// Bound texts follow a wider number syntax than literals in an expression: 1e3, +2 and .5 are read
// here, while "1e3 + 0", "+3 + 1" and ".5 + 1" are rejected as expressions.
TEST_F(TNParserTest, BoundTextsReadAsNumbers) {
  const struct {
    std::string_view bound, text;
  } cases[] = {
      {"1e3", "1000"},
      {"+2", "2"},
      {"2.50", "2.5"},
      {"inf", "inf"},
      {"-inf", "-inf"},
      {"NaN", "NaN"},
      {"-0", "0"},
      {"1E-2", "0.01"},
      // a digit on one side of the point will do
      {".5", "0.5"},
      {"+.5", "0.5"},
      {"-.25", "-0.25"},
      {"5.", "5"},
  };
  // Each round must replace the binding of the round before, or every row would still read 1e3.
  // The "+ 0" is needed because a lone variable is not an expression.
  for (const auto& c : cases) {
    bind("<X0>", c.bound);
    EXPECT_EQ(value("<X0> + 0"), c.text) << c.bound;
  }
}

TEST_F(TNParserTest, EqualResultsAreOneInternedSegment) {
  const CXSegment& a = tnparser.compile("2 + 1", matching);
  const CXSegment& b = tnparser.compile("1.5 * 2", matching);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.name, "v_decimal");
  EXPECT_EQ(a.text, "3");
  EXPECT_TRUE(a.is_leaf);
  EXPECT_TRUE(a.in_var_range);
}

// Parentheses must themselves hold an operator application, so "(3) + 1" fails where "(1 + 2) + 3"
// passes. Operator names are case-sensitive, and a blank may not come first.
TEST_F(TNParserTest, TextsThatAreNotOneOperatorApplicationAreRejected) {
  bind("<X0>", "2");
  const std::string_view rejected[] = {
      "<X0>", "3",      "1e3 + 0", "log(<X0>)", "+3 + 1", ".5 + 1", "1,5 + 1",
      "",     " 1 + 1", "(1 + 2",  "log",       "LOG 8",  "1 +",    "(3) + 1",
  };
  for (std::string_view text : rejected) {
    const std::string message =
        "These do not seem like transforms: \"" + std::string(text) + "\"\n\nerr: ";
    EXPECT_THAT(corrax::failure_of([&] { tnparser.compile(text, matching); }), HasSubstr(message))
        << text;
    EXPECT_THAT(corrax::failure_of([&] { tnparser.compile(text, matching); }),
                EndsWith("\n\nmatching: <X0> = 2\n"))
        << text;
  }
}

// The 1 is read as a number and no operator follows it, so the error stands at the e, column 2
// counted from 1.
TEST_F(TNParserTest, ParseErrorPointsAtTheFurthestPosition) {
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("1e3 + 0", matching); }),
              HasSubstr("err:  --> 1:2\n  |\n1 | 1e3 + 0\n  |  ^---\n"));
}

TEST_F(TNParserTest, UnboundVariableStops) {
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("<X9> + 1", matching); }),
              StrEq("number segment\n"));
}

TEST_F(TNParserTest, BoundTextThatIsNotANumberStopsWithTheReason) {
  bind("<X0>", "abc");
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("<X0> + 1", matching); }),
              StrEq("This do not seem like a number: \"abc\"\n\nerr: invalid float literal"
                    "\n\nmatching: <X0> = abc\n"));
  bind("<X0>", "");
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("1 + <X0>", matching); }),
              StrEq("This do not seem like a number: \"\"\n\nerr: cannot parse float from "
                    "empty string\n\nmatching: <X0> = \"\"\n"));
  // The text is not trimmed before it is read, so one leading blank is enough to make it invalid.
  bind("<X0>", " 5");
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("<X0> + 1", matching); }),
              HasSubstr("err: invalid float literal"));
}

// An operand that is no number and an unbound one stop with different messages, so the message
// tells which was evaluated first.
TEST_F(TNParserTest, LeftOperandFailsFirst) {
  bind("<X8>", "abc");
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("<X8> + <X9>", matching); }),
              HasSubstr("This do not seem like a number: \"abc\""));
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("<X9> + <X8>", matching); }),
              StrEq("number segment\n"));
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile("(<X9> + 1) + <X8>", matching); }),
              StrEq("number segment\n"));
}

// "0 + (1 + (1 + ... (1 + 1)...))" with `depth` parenthesised operands: the value is depth + 1.
std::string nested_sum(std::size_t depth) {
  // A depth of 2 gives "0 + (1 + (1 + 1))", which is 3; a depth of 0 gives "0 + 1".
  std::string text = "0 + ";
  for (std::size_t i = 0; i < depth; ++i) text += "(1 + ";
  text += "1";
  text.append(depth, ')');
  return text;
}

TEST_F(TNParserTest, NestedOperandsEvaluateDepthFirst) { EXPECT_EQ(value(nested_sum(50)), "51"); }

// Together with the sum of depth 50 above, this requires the nesting limit to lie somewhere
// between 50 and 100000 levels.
TEST_F(TNParserTest, DeepNestingStopsWithAMessageInsteadOfOverflowingTheStack) {
  EXPECT_THAT(corrax::failure_of([&] { tnparser.compile(nested_sum(100000), matching); }),
              HasSubstr("nesting too deep"));
}

}  // namespace
}  // namespace corrax
