// Tests of numbers as text against the vectors in data/.
#include "corrax/src/util/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "corrax/tests/test_data.h"

namespace corrax {
namespace {

// Each row pairs an input text with either the word reject or the value expected for it, which
// strtod turns into a double.
TEST(ReadNumber, MatchesTheVectors) {
  const auto rows = testing_data::read_tsv("numbers-read.tsv");
  // The floor on the row count makes a cut or empty vector file fail instead of passing with
  // nothing compared.
  ASSERT_GE(rows.size(), 30u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    const std::optional<double> got = read_number(row[0]);
    if (row[1] == "reject") {
      EXPECT_FALSE(got.has_value()) << "'" << row[0] << "'";
      continue;
    }
    // Stops the test here on a wrong rejection, since the lines below read the value inside the
    // optional.
    ASSERT_TRUE(got.has_value()) << "'" << row[0] << "'";
    const double want = std::strtod(row[1].c_str(), nullptr);
    // NaN is unequal even to itself, so it needs its own check.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(*got)) << row[0];
    } else {
      EXPECT_EQ(*got, want) << row[0];
      // 0.0 and -0.0 compare equal, so only the sign bit shows that a minus on zero was kept.
      EXPECT_EQ(std::signbit(*got), std::signbit(want)) << row[0];
    }
  }
}

TEST(ReadNumber, HugeExponentsSaturate) {
  EXPECT_EQ(read_number("1e99999999999999999999"), HUGE_VAL);
  EXPECT_EQ(read_number("-1e99999999999999999999"), -HUGE_VAL);
  EXPECT_EQ(read_number("1e-99999999999999999999"), 0.0);
  EXPECT_EQ(read_number("0e99999"), 0.0);
  // The exponent alone does not decide the size: the 1 stands in the 27th decimal place, so the
  // value is 10 to the power 300 - 27 = 273.
  EXPECT_EQ(read_number("0.000000000000000000000000001e300"), 1e273);
}

TEST(NumberError, NamesEmptyTextApart) {
  EXPECT_EQ(number_error(""), "cannot parse float from empty string");
  EXPECT_EQ(number_error("abc"), "invalid float literal");
}

double eval_c_literal(const std::string& expr) {
  // the vectors write values as C literals, a few as a quotient or sum of two
  if (expr == "0.1+0.2") return 0.1 + 0.2;
  if (expr == "1/3") return 1.0 / 3.0;
  if (expr == "2/3") return 2.0 / 3.0;
  if (expr == "nan") return std::nan("");
  if (expr == "inf") return HUGE_VAL;
  if (expr == "-inf") return -HUGE_VAL;
  // Reads up to the first space; with no space, find gives npos and substr takes the whole text.
  return std::strtod(expr.substr(0, expr.find(' ')).c_str(), nullptr);
}

TEST(WriteNumber, MatchesTheVectors) {
  const auto rows = testing_data::read_tsv("numbers-write.tsv");
  ASSERT_GE(rows.size(), 20u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(write_number(eval_c_literal(row[0])), row[1]) << row[0];
  }
}

TEST(WriteNumber, ReadsBackExactly) {
  const double values[] = {1.0 / 7, 1e-300, 123456.789, 5e-324, 1.7976931348623157e308, -2.5e-8};
  for (double v : values) {
    // Even 5e-324 and the largest finite double have to be written out in plain digits, without an
    // exponent.
    const std::string text = write_number(v);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    EXPECT_EQ(read_number(text), v) << text;
  }
}

// A unit is used only if it divides the size exactly: 1024 gives 1 KiB, but 1536 is one and a half
// KiB and stays in bytes. GiB is the largest unit expected, so 2^40 is shown as 1,024 GiB.
TEST(SizeText, WritesTheLargestWholeUnit) {
  const struct {
    std::size_t bytes;
    std::string_view text;
  } cases[] = {{0, "0 bytes"},
               {1, "1 byte"},
               {1000, "1,000 bytes"},
               {1024, "1 KiB"},
               {1536, "1,536 bytes"},
               {std::size_t{256} << 20, "256 MiB"},
               {std::size_t{3} << 30, "3 GiB"},
               {std::size_t{1} << 40, "1,024 GiB"}};
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace corrax
