// Tests of SipHash-1-3 against the test vectors in data/.
#include "corrax/src/util/hash.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "corrax/tests/test_data.h"

namespace corrax {
namespace {

// Reads two digits per byte, so "0f10" gives the bytes 15 and 16. The i + 1 bound drops an odd
// last digit, and an empty string gives no bytes.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string to_hex(std::uint64_t value) {
  // Sixteen digits and the terminator; zero padding turns 0xab into fourteen zeros followed by
  // "ab".
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

TEST(SipHash13, MatchesTheVectors) {
  const auto rows = testing_data::read_tsv("siphash13.tsv");
  // Without a minimum, an empty table would pass with nothing compared.
  ASSERT_GE(rows.size(), 30u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(to_hex(siphash13(from_hex(row[1]))), row[2]) << row[0];
  }
}

TEST(SipHash13, PiecewiseFeedingEqualsOneShot) {
  const std::string bytes = from_hex("000102030405060708090a0b0c0d0e0f10");
  // Seventeen bytes span two 8-byte words and one more byte, so the splits fall on and between
  // word boundaries.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    SipHasher13 hasher;
    hasher.write(std::string_view(bytes).substr(0, split));
    for (char c : std::string_view(bytes).substr(split)) {
      hasher.write_byte(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(hasher.finish(), siphash13(bytes)) << split;
  }
}

}  // namespace
}  // namespace corrax
