// Tests of UTF-8 decoding and the character properties.
#include "corrax/src/util/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace corrax {
namespace {

// Checks the UTF-8 helpers against well-formed, malformed and truncated text. Everything rests on
// decode_utf8, which returns the byte length of the first character, or 0 if there is no valid
// one. The counting and skipping tests share one rule: a byte outside a valid sequence counts as
// one character. That keeps counts and byte offsets in step on broken input.
TEST(Unicode, DecodesWellFormedSequencesOnly) {
  const struct {
    std::string bytes;
    std::size_t length;
    char32_t c;
  } cases[] = {
      {"a", 1, U'a'},
      {"\u00e9x", 2, U'\u00e9'},
      {"\u25ca", 3, U'\u25ca'},
      {"\U0001F600", 4, U'\U0001F600'},
      {"\U0010FFFF", 4, U'\U0010FFFF'},
      {"", 0, 0},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xc0\xaf", 0, 0},          // overlong "/"
      {"\xe0\x80\xaf", 0, 0},      // overlong "/"
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xe2\x97", 0, 0},          // cut short by the end of the text
      {"\xe2\x97x", 0, 0},         // cut short by another character
      {"\xff", 0, 0},
  };
  for (const auto& c : cases) {
    // Starts at 0 so that a failed decode, for which 0 is expected, is also checked for leaving no
    // partial character behind.
    char32_t decoded = 0;
    EXPECT_EQ(decode_utf8(c.bytes, decoded), c.length) << c.bytes;
    EXPECT_EQ(decoded, c.c) << c.bytes;
  }
}

// Letters include modifier letters, and symbols cover the mathematical, currency, modifier and
// other kinds. Digits, blanks and punctuation such as "_" and "." are neither.
TEST(Unicode, LettersAndSymbolsFollowTheGeneralCategory) {
  const struct {
    char32_t c;
    bool letter, symbol;
  } cases[] = {
      {U'a', true, false},          {U'Z', true, false},      {U'\u00e9', true, false},
      {U'\u4e2d', true, false},     {U'\u02b0', true, false},  // Lm
      {U'1', false, false},         {U'_', false, false},     {U' ', false, false},
      {U'.', false, false},         {U'+', false, true},      {U'$', false, true},
      {U'^', false, true},          {U'`', false, true},      {U'\u25ca', false, true},
      {U'\u00a9', false, true},     {U'\u00d7', false, true}, {U'\u2227', false, true},
      {U'\U0001F600', false, true},
  };
  for (const auto& c : cases) {
    // The cast makes a failure print the code point as a number, since streams do not print
    // char32_t as a character.
    EXPECT_EQ(is_letter(c.c), c.letter) << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(is_symbol(c.c), c.symbol) << static_cast<std::uint32_t>(c.c);
  }
}

TEST(Unicode, TrimsWhiteSpaceFromBothEnds) {
  const struct {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\u00a0\u3000a\u2028\u0085", "a"},
      {"\u200ba\u200b", "\u200ba\u200b"},  // zero width space is not white space
      {" \xff ", "\xff"},                  // trimming stops at a broken sequence
      {"a \xe2\x97", "a \xe2\x97"},
      {"\xe2\x80\xa8", ""},  // U+2028 alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
    // Text is white space exactly when trimming leaves nothing, so the empty text counts too.
    EXPECT_EQ(is_white_space(c.text), c.trimmed.empty()) << c.text;
  }
}

// A truncated sequence is counted byte by byte: \xe2\x97 gives 2.
TEST(Unicode, CountsCharactersAndBrokenBytes) {
  EXPECT_EQ(count_chars(""), 0u);
  EXPECT_EQ(count_chars("abc"), 3u);
  EXPECT_EQ(count_chars("\u00e9\u25ca\U0001F600"), 3u);
  EXPECT_EQ(count_chars("a\xff\xfe"), 3u);
  EXPECT_EQ(count_chars("\xe2\x97"), 2u);
}

// The count is in characters and the result in bytes: skipping é and ◊ gives 2 + 3 = 5. A count
// past the end stops at the size of the text.
TEST(Unicode, SkipsCharactersAsTheyAreCounted) {
  const struct {
    std::string text;
    std::uint64_t count;
    std::size_t offset;
  } cases[] = {
      {"", 0, 0},
      {"", 3, 0},
      {"abc", 2, 2},
      {"abc", 9, 3},
      {"\u00e9\u25cax", 2, 5},
      {"\U0001F600x", 1, 4},
      {"a\xff\xfe!", 3, 3},
      {"\xe2\x97x", 1, 1},
      {"\xe2\x97x", 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skip_chars(c.text, c.count), c.offset) << c.text << " " << c.count;
    // Stepping over one more character must agree with char_length at the offset: for "abc" and 2,
    // 2 + 1 equals skipping 3. At the end of the text there is no next character to measure.
    if (c.offset < c.text.size()) {
      EXPECT_EQ(c.offset + char_length(std::string_view(c.text).substr(c.offset)),
                skip_chars(c.text, c.count + 1))
          << c.text;
    }
  }
}

}  // namespace
}  // namespace corrax
