// Characters of UTF-8 text, as the grammars and the lexicon see them: one Unicode scalar value
// decoded at a time, the general categories Letter and Symbol, and the White_Space property.
// Invariant: nothing here reads outside the given text, and a byte sequence that is not
// well-formed UTF-8 never decodes to a character (no class accepts it, trimming stops at it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corrax {

// Decodes the scalar value at the start of `text` into `c` and returns its length in bytes;
// returns 0 (and leaves `c` alone) when `text` is empty or does not start with a well-formed
// UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF are not).
std::size_t decode_utf8_slow(std::string_view text, char32_t& c);
inline std::size_t decode_utf8(std::string_view text, char32_t& c) {
  if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x80) {
    c = static_cast<unsigned char>(text[0]);
    return 1;
  }
  return decode_utf8_slow(text, c);
}

// General category Letter (Lu, Ll, Lt, Lm, Lo).
bool is_letter(char32_t c);
// General category Symbol (Sm, Sc, Sk, So).
bool is_symbol(char32_t c);
// The White_Space property: tab, line feed, vertical tab, form feed, carriage return, space,
// and the non-ASCII white space characters such as U+0085, U+00A0 and U+3000.
bool is_white_space(char32_t c);

// True when every character of `text` is white space (so also for an empty text).
bool is_white_space(std::string_view text);

// `text` without the white space at its start and at its end.
std::string_view trim_white_space(std::string_view text);

// Bytes of the character that starts `text`, as the counts of characters take it: a byte
// that does not start a well-formed sequence is one character on its own.
// REQUIRES: !text.empty().
inline std::size_t char_length(std::string_view text) {
  char32_t c = 0;
  const std::size_t length = decode_utf8(text, c);
  return length == 0 ? 1 : length;
}

// Byte offset just past the first `count` characters of `text`, or its size when shorter.
std::size_t skip_chars(std::string_view text, std::uint64_t count);

// Number of characters in `text`; a byte that does not start a well-formed sequence counts
// as one character.
std::size_t count_chars(std::string_view text);

}  // namespace corrax
