// UTF-8 decoding, the Unicode properties the grammars ask for (from ICU), trimming white
// space and counting characters.
#include "corrax/src/util/unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace corrax {
namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The scalar value ending at `text`'s end and its length, or length 0 when the last bytes
// are not a well-formed sequence.
std::size_t decode_last(std::string_view text, char32_t& c) {
  // A sequence is at most four bytes; looking further back cannot change the answer.
  const std::size_t window = std::min<std::size_t>(text.size(), 4);
  const std::uint8_t* s = bytes_of(text.substr(text.size() - window));
  std::int32_t i = static_cast<std::int32_t>(window);
  UChar32 value;
  U8_PREV(s, 0, i, value);
  if (value < 0) return 0;
  c = static_cast<char32_t>(value);
  return window - static_cast<std::size_t>(i);
}

}  // namespace

std::size_t decode_utf8_slow(std::string_view text, char32_t& c) {
  const std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4));
  if (length == 0) return 0;
  std::int32_t i = 0;
  UChar32 value;
  U8_NEXT(bytes_of(text), i, length, value);
  if (value < 0) return 0;
  c = static_cast<char32_t>(value);
  return static_cast<std::size_t>(i);
}

bool is_letter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }

bool is_symbol(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0; }

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool is_white_space(std::string_view text) {
  char32_t c = 0;
  while (!text.empty()) {
    const std::size_t n = decode_utf8(text, c);
    if (n == 0 || !is_white_space(c)) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  char32_t c = 0;
  while (const std::size_t n = decode_utf8(text, c)) {
    if (!is_white_space(c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const std::size_t n = decode_last(text, c);
    if (n == 0 || !is_white_space(c)) break;
    text.remove_suffix(n);
  }
  return text;
}

std::size_t skip_chars(std::string_view text, std::uint64_t count) {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) at += char_length(text.substr(at));
  return at;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(char_length(text));
  return count;
}

}  // namespace corrax
