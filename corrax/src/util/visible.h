// How input text is shown in messages and log records. Input may hold anything, and what a
// message copies of it must neither drive the terminal it is written to nor flood it: every
// control character is written as a visible symbol, a shown line is cut to a window around
// the place it points at, and a long quoted text is cut in its middle. Short printable text
// is shown exactly as it stands.
// Invariant: nothing these functions write holds a C0 character but tab, DEL, a C1 character
// or a byte that is not part of well-formed UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corrax {

// Lines longer than this many characters are shown as a window of this many.
inline constexpr std::size_t max_shown_line_chars = 160;
// Quoted texts longer than this many characters keep half of it at each end.
inline constexpr std::size_t max_quoted_chars = 1000;

// Appends `text` with its control characters written visibly: a C0 character but tab as the
// control picture U+2400 plus its code ("␛", "␀", line feed "␊"), DEL as "␡", a C1
// character as "\u{9b}", a byte that does not start well-formed UTF-8 as "\x{ff}".
void append_visible(std::string& out, std::string_view text);
std::string visible(std::string_view text);

// A line as shown above a caret: `text` is the line made visible and, when it is longer
// than `max_shown_line_chars`, cut to a window around the caret with "…" at each cut end;
// `pad` is what goes before the caret to put it under the character it points at (blanks,
// a tab under each tab).
struct CaretLine {
  std::string text;
  std::string pad;
};
// REQUIRES: `column` counts characters from 1 (a byte outside well-formed UTF-8 is one);
// it may be one past the last character.
CaretLine visible_line_around(std::string_view line, std::size_t column);

// `text` between double quotes, made visible; one longer than `max_quoted_chars` characters
// keeps its first and last 500 with "…[N characters]…" between them.
std::string visible_quote(std::string_view text);

// Appends `text` through `append`, or when it is longer than `max_quoted_chars` characters
// its two ends through `append` with "…[N characters]…" between them: the cut of
// `visible_quote` for quoted forms with escapes of their own.
void append_cut(std::string& out, std::string_view text,
                void (*append)(std::string& out, std::string_view text));

}  // namespace corrax
