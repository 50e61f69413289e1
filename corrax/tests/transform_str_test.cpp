// Tests of the string grammar and evaluator.
#include "corrax/src/transform_str.h"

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

TEST(TSGrammar, HasNoLeftRecursionOrEmptyLoops) {
  EXPECT_EQ(tao::pegtl::analyze<tsgrammar::expr>(-1), 0u);
}

// An expression with the text and segment name of its result.
struct Case {
  std::string_view expression, text, name;
};

// A string evaluator with <X0> bound to the word hello, as the fact reader interns it.
class TSParserTest : public ::testing::Test {
 protected:
  // Binding in the constructor body is possible because the lexicon and the matching, declared
  // below, are already built by then.
  TSParserTest() { bind("<X0>", "hello"); }
  void bind(std::string_view var, std::string_view text, std::string_view name = "v_name") {
    matching.insert(lexicon.intern("var", var, true), lexicon.intern(name, text, true));
  }
  const CXSegment& compile(std::string_view expression) {
    return tsparser.compile(expression, matching);
  }
  // Uses EXPECT throughout, so one wrong row does not hide the rows after it; the streamed
  // expression tells which row failed.
  void expect_result(const Case& c) {
    const CXSegment& result = compile(c.expression);
    EXPECT_EQ(result.text, c.text) << c.expression;
    EXPECT_EQ(result.name, c.name) << c.expression;
    EXPECT_TRUE(result.is_leaf) << c.expression;
  }

  Lexicon lexicon;
  TSParser tsparser{lexicon};
  Matching matching;
};

// The name is carried over without looking at the joined text: "12ab" stays v_decimal although it
// is no number. In "concat <x0> a" the "<" is the first operand and the letter run x the second,
// as the run ends at the digit; "0> a" is then ignored.
TEST_F(TSParserTest, ConcatKeepsTheFirstOperandsName) {
  const Case cases[] = {
      {"concat <X0> world", "helloworld", "v_name"},
      {"concat world <X0>", "worldhello", "v_string"},
      {"concat 12 ab", "12ab", "v_decimal"},
      {"concat 007 -1.50", "007-1.50", "v_decimal"},  // number literals stay as written
      {"concat <X0> <X0>", "hellohello", "v_name"},
      {"concat ab cd ef", "abcd", "v_string"},  // the third word is ignored text
      {"concat a+ b", "a+", "v_string"},        // a symbol never joins a letter run
      {"concat < x", "<x", "v_string"},         // a "<" that begins no variable is a symbol
      {"concat <x0> a", "<x", "v_string"},
      {"concat×÷", "×÷", "v_string"},
      {"concatab cd", "abcd", "v_string"},
      {"concat\tcafé\r\nñ", "caféñ", "v_string"},
  };
  for (const Case& c : cases) expect_result(c);
}

// In UTF-8 é takes two bytes, so café has a length of 5, and ◊ alone has 3. In añb the ñ fills
// bytes 1 and 2, which puts b at 3. A text that is not found gives -1, and the result is v_decimal
// whatever the operands are called.
TEST_F(TSParserTest, LenAndIndexOfCountBytes) {
  const Case cases[] = {
      {"len <X0>", "5", "v_decimal"},         {"len café", "5", "v_decimal"},
      {"len 007", "3", "v_decimal"},          {"len ◊", "3", "v_decimal"},
      {"index_of <X0> l", "2", "v_decimal"},  {"index_of <X0> hello", "0", "v_decimal"},
      {"index_of <X0> z", "-1", "v_decimal"}, {"index_of añb b", "3", "v_decimal"},
      {"index_of ab abc", "-1", "v_decimal"}, {"index_of 1010 10", "0", "v_decimal"},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST_F(TSParserTest, IndexOfAnEmptyTextIsZero) {
  bind("<E>", "");
  EXPECT_EQ(compile("index_of <X0> <E>").text, "0");
  EXPECT_EQ(compile("len <E>").text, "0");
}

// Positions here are characters, unlike the bytes of index_of: b in añb is at 2 here and at 3
// there. A length beyond the end is cut to what remains, and a start at or past the end gives an
// empty text that still keeps the first operand's name.
TEST_F(TSParserTest, SubstringCountsCharacters) {
  const Case cases[] = {
      {"substring <X0> 1 3", "ell", "v_name"},  {"substring <X0> 3 10", "lo", "v_name"},
      {"substring <X0> 9 2", "", "v_name"},     {"substring <X0> 0 0", "", "v_name"},
      {"substring <X0> 5 1", "", "v_name"},     {"substring <X0> 0 5", "hello", "v_name"},
      {"substring añb 2 1", "b", "v_string"},   {"substring añb 1 1", "ñ", "v_string"},
      {"substring café 3 1", "é", "v_string"},  {"substring 12345 1 2", "23", "v_decimal"},
      {"substring <X0> 004 01", "o", "v_name"},
  };
  for (const Case& c : cases) expect_result(c);
}

// The largest bound is 2^64 - 1. With a start of 1 and that length, a plain 64-bit sum of the two
// would wrap to 0, yet the rest of the word, "ello", is expected.
TEST_F(TSParserTest, SubstringBoundsReadAsUnsigned64BitNumbers) {
  const struct {
    std::string_view start, length, text;
  } cases[] = {
      {"+1", "2", "el"},
      {"1", "+2", "el"},
      {"1", "18446744073709551615", "ello"},
      {"18446744073709551615", "1", ""},
  };
  for (const auto& c : cases) {
    bind("<B>", c.start, "v_decimal");
    bind("<C>", c.length, "v_decimal");
    EXPECT_EQ(compile("substring <X0> <B> <C>").text, c.text) << c.start << " " << c.length;
  }
}

TEST_F(TSParserTest, SubstringBoundsThatAreNotUnsignedStop) {
  const std::string_view expressions[] = {
      "substring <X0> -1 2", "substring <X0> 1.5 2", "substring <X0> a 2",   "substring <X0> 1 -2",
      "substring <X0> 1 2.", "substring <X0> <B> 1", "substring <X0> 1 <C>", "substring <X0> <E> 1",
  };
  // The last three expressions read these bindings: a value one above the largest, a sign without
  // digits, and an empty text.
  bind("<B>", "18446744073709551616", "v_decimal");  // 2^64
  bind("<C>", "+", "v_string");
  bind("<E>", "");
  for (std::string_view e : expressions) {
    EXPECT_THAT(corrax::failure_of([&] { compile(e); }), StrEq("die\n")) << e;
  }
}

// In the last expression "a" is no valid start and would stop with "die", but the message is the
// one for <X9>. So all the operands are looked up before the bounds are read as numbers.
TEST_F(TSParserTest, UnboundVariableStopsBeforeLaterOperandsAreRead) {
  EXPECT_THAT(corrax::failure_of([&] { compile("concat <X9> a"); }), StrEq("segment\n"));
  EXPECT_THAT(corrax::failure_of([&] { compile("len <X9>"); }), StrEq("segment\n"));
  EXPECT_THAT(corrax::failure_of([&] { compile("substring <X0> a <X9>"); }), StrEq("segment\n"));
}

// Matches do not overlap: in aaaaa, aa is found at 0 and 2 and the last a stays, giving bba. An
// empty pattern matches before each character and at the end, and never between the two bytes of
// ñ.
TEST_F(TSParserTest, ReplaceSubstitutesEveryOccurrenceLeftToRight) {
  bind("<E>", "");
  const Case cases[] = {
      {"replace <X0> l L", "heLLo", "v_name"},   {"replace aaaaa aa b", "bba", "v_string"},
      {"replace <X0> z y", "hello", "v_name"},   {"replace 1010 1 2", "2020", "v_decimal"},
      {"replace añb ñ n", "anb", "v_string"},    {"replace <X0> <X0> <E>", "", "v_name"},
      {"replace ab <E> x", "xaxbx", "v_string"}, {"replace ñ <E> x", "xñx", "v_string"},
  };
  for (const Case& c : cases) expect_result(c);
}

// Each pair agrees in name as well as text: the first gives hello as v_string twice, the second
// gives 3 as v_decimal. The addresses are compared, so equal copies would not pass.
TEST_F(TSParserTest, EqualResultsAreOneInternedSegment) {
  EXPECT_EQ(&compile("concat he llo"), &compile("substring hello 0 5"));
  EXPECT_EQ(&compile("len abc"), &compile("index_of abcd d"));
  EXPECT_EQ(&compile("concat <X0> a"), &lexicon.intern("v_name", "helloa", true));
}

// An operation needs all its operands: "concat ab" does not split the word in two, and "substring
// a 1" lacks its length. A comma or a point cannot begin an operand.
TEST_F(TSParserTest, TextsThatDoNotBeginWithACompleteOperationAreRejected) {
  const std::string_view rejected[] = {
      "concat ab", "len",           "<X0>",     "LEN x", "",
      " len x",    "substring a 1", "index_of", "len ,", "len .5",
  };
  for (std::string_view text : rejected) {
    EXPECT_THAT(
        corrax::failure_of([&] { compile(text); }),
        HasSubstr("These do not seem like transforms: \"" + std::string(text) + "\"\n\nerr: "))
        << text;
    EXPECT_THAT(corrax::failure_of([&] { compile(text); }),
                EndsWith("\n\nmatching: <X0> = hello\n"))
        << text;
  }
}

}  // namespace
}  // namespace corrax
