// Tests of the visible form of input text.
#include "corrax/src/util/visible.h"

#include <gtest/gtest.h>

#include <string>

#include "corrax/src/util/unicode.h"

namespace corrax {
namespace {

// True when `text` holds nothing a terminal would act on: no C0 character but tab, no DEL,
// no C1 character, and only well-formed UTF-8.
bool is_inert(std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = decode_utf8(text, c);
    if (length == 0) return false;
    if ((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F)) return false;
    text.remove_prefix(length);
  }
  return true;
}

TEST(Visible, WritesControlCharactersAsSymbols) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"dog HAS1 tail \u25ca", "dog HAS1 tail \u25ca"},
      {"a\u00f1b \u00a0\u00a9 \u4e2d \U0001F600", "a\u00f1b \u00a0\u00a9 \u4e2d \U0001F600"},
      {"a\tb", "a\tb"},
      {"ab\r\n", "ab\u240d\u240a"},
      {"b\x1b]0;pwned\x07 \x1b[2J", "b\u241b]0;pwned\u2407 \u241b[2J"},
      {std::string("x\0y", 3), "x\u2400y"},
      {"\x01\x1f", "\u2401\u241f"},
      {"\x7f", "\u2421"},
      {"\u0080\u0085\u009b[2J\u009f", "\\u{80}\\u{85}\\u{9b}[2J\\u{9f}"},
      {"a\xff\xfe b", "a\\x{ff}\\x{fe} b"},
      {"\x9b[31m", "\\x{9b}[31m"},                // a C1 code as a lone byte
      {"\xe2\x97", "\\x{e2}\\x{97}"},             // a character cut short
      {"\xed\xa0\x80", "\\x{ed}\\x{a0}\\x{80}"},  // a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible(c.text), c.shown) << c.text;
    EXPECT_TRUE(is_inert(visible(c.text))) << c.text;
  }
}

// The character the caret points at: the one of the shown text at the pad's width (each
// character of the pad and of the shown text is one column).
std::string pointed_at(const CaretLine& shown) {
  std::string_view rest = shown.text;
  for (std::size_t i = count_chars(shown.pad); i > 0 && !rest.empty(); --i) {
    char32_t c = 0;
    rest.remove_prefix(decode_utf8(rest, c));
  }
  char32_t c = 0;
  return std::string(rest.substr(0, decode_utf8(rest, c)));
}

TEST(VisibleLine, ShortLinesStayWholeAndTheCaretLinesUp) {
  const struct {
    std::string line;
    std::size_t column;
    std::string text, pad;
  } cases[] = {
      {"", 1, "", ""},
      {"ab\r\n", 3, "ab\u240d\u240a", "  "},
      {"\ta\u00e9b\n", 4, "\ta\u00e9b\u240a", "\t  "},
      {"x\x1b[2Jy", 6, "x\u241b[2Jy", "     "},
      {"\u009by", 2, "\\u{9b}y", "      "},
      {"\xffy", 2, "\\x{ff}y", "      "},
      {"abc", 4, "abc", "   "},  // one past the end
  };
  for (const auto& c : cases) {
    const CaretLine shown = visible_line_around(c.line, c.column);
    EXPECT_EQ(shown.text, c.text) << c.line;
    EXPECT_EQ(shown.pad, c.pad) << c.line;
  }
}

TEST(VisibleLine, LongLinesAreAWindowAroundTheCaret) {
  // characters of one, two and three bytes, and escapes, so that a cut in the middle of a
  // character or a caret counted in bytes would show
  std::string line;
  for (int i = 0; i < 300; ++i)
    line += i % 50 == 7 ? "\x1b" : i % 3 == 0 ? "a" : i % 3 == 1 ? "\u00e9" : "\u25ca";
  line += "\n";
  const std::size_t chars = count_chars(line);
  ASSERT_EQ(chars, 301u);
  for (const std::size_t column :
       {std::size_t{1}, std::size_t{2}, std::size_t{80}, std::size_t{81}, std::size_t{150},
        std::size_t{221}, std::size_t{222}, std::size_t{300}, std::size_t{301}}) {
    const CaretLine shown = visible_line_around(line, column);
    const std::size_t shown_chars = count_chars(shown.text);
    EXPECT_LE(shown_chars, max_shown_line_chars + 2) << column;
    EXPECT_TRUE(is_inert(shown.text)) << column;
    const bool cut_before = shown.text.starts_with("\u2026");
    const bool cut_after = shown.text.ends_with("\u2026");
    EXPECT_EQ(cut_before, column > 81) << column;
    EXPECT_EQ(cut_after, column < 222) << column;
    EXPECT_TRUE(cut_before || cut_after) << column;
    // the caret points at the character it pointed at in the whole line
    std::string_view rest = line;
    for (std::size_t i = 1; i < column && !rest.empty(); ++i) {
      char32_t c = 0;
      rest.remove_prefix(decode_utf8(rest, c));
    }
    char32_t c = 0;
    const std::string original(rest.substr(0, decode_utf8(rest, c)));
    EXPECT_EQ(pointed_at(shown), visible(original)) << column;
  }
}

TEST(VisibleQuote, QuotesShortTextsAsTheyStand) {
  EXPECT_EQ(visible_quote("dog HAS1 tail \u25ca"), "\"dog HAS1 tail \u25ca\"");
  EXPECT_EQ(visible_quote(""), "\"\"");
  EXPECT_EQ(visible_quote("<Y> eq \x1b[2J"), "\"<Y> eq \u241b[2J\"");
  const std::string thousand(max_quoted_chars, 'x');
  EXPECT_EQ(visible_quote(thousand), "\"" + thousand + "\"");
}

TEST(VisibleQuote, CutsLongTextsInTheirMiddle) {
  const struct {
    std::string text, head, tail, marker;
  } cases[] = {
      {std::string(1001, 'x'), std::string(500, 'x'), std::string(500, 'x'),
       "\u2026[1,001 characters]\u2026"},
      // an unclosed comment of a megabyte
      {"/* " + std::string(1 << 20, 'x'), "/* " + std::string(497, 'x'), std::string(500, 'x'),
       "\u2026[1,048,579 characters]\u2026"},
      // cut between characters, and escapes within the ends
      {std::string(600, 'a') + std::string(600 * 3, '\x01') + "\u00e9\u00e9", std::string(500, 'a'),
       [] {
         std::string tail;
         for (int i = 0; i < 498; ++i) tail += "\u2401";
         return tail + "\u00e9\u00e9";
       }(),
       "\u2026[2,402 characters]\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible_quote(c.text), "\"" + c.head + c.marker + c.tail + "\"")
        << c.text.substr(0, 20);
  }
}

}  // namespace
}  // namespace corrax
