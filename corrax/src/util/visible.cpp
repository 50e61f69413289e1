// The visible form of input text in messages and log records, and the cut of long texts.
#include "corrax/src/util/visible.h"

#include <fmt/format.h>

#include <algorithm>

#include "corrax/src/util/unicode.h"

namespace corrax {

void append_visible(std::string& out, std::string_view text) {
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = decode_utf8(text, c);
    if (length == 0) {
      out.append(fmt::format("\\x{{{:02x}}}", static_cast<unsigned char>(text[0])));
      text.remove_prefix(1);
      continue;
    }
    if (c < 0x20 && c != '\t') {
      // the control pictures U+2400 to U+241F, in UTF-8 E2 90 80 to E2 90 9F
      out.append("\xE2\x90");
      out.push_back(static_cast<char>(0x80 + c));
    } else if (c == 0x7F) {
      out.append("\u2421");
    } else if (c >= 0x80 && c <= 0x9F) {
      out.append(fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c)));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
}

std::string visible(std::string_view text) {
  std::string out;
  append_visible(out, text);
  return out;
}

CaretLine visible_line_around(std::string_view line, std::size_t column) {
  const std::size_t chars = count_chars(line);
  const std::size_t caret = std::min(column == 0 ? 0 : column - 1, chars);
  // the window keeps the caret near its middle, and shifts to stay inside the line
  std::size_t first = 0;
  std::size_t last = chars;
  if (chars > max_shown_line_chars) {
    first =
        std::min(caret - std::min(caret, max_shown_line_chars / 2), chars - max_shown_line_chars);
    last = first + max_shown_line_chars;
  }
  const std::string_view window = line.substr(skip_chars(line, first));
  CaretLine shown;
  if (first > 0) {
    shown.text.append("…");
    shown.pad.push_back(' ');
  }
  append_visible(shown.text, window.substr(0, skip_chars(window, last - first)));
  if (last < chars) shown.text.append("…");
  // as wide as each character is shown, so that escapes keep the caret in place
  std::string_view before = window.substr(0, skip_chars(window, caret - first));
  for (; !before.empty(); before.remove_prefix(char_length(before))) {
    const std::string_view ch = before.substr(0, char_length(before));
    if (ch == "\t") {
      shown.pad.push_back('\t');
    } else {
      shown.pad.append(count_chars(visible(ch)), ' ');
    }
  }
  return shown;
}

void append_cut(std::string& out, std::string_view text,
                void (*append)(std::string& out, std::string_view text)) {
  const std::size_t chars = count_chars(text);
  if (chars <= max_quoted_chars) {
    append(out, text);
    return;
  }
  const std::size_t kept = max_quoted_chars / 2;
  const std::size_t head = skip_chars(text, kept);
  const std::size_t tail = head + skip_chars(text.substr(head), chars - 2 * kept);
  append(out, text.substr(0, head));
  out.append(fmt::format("…[{} characters]…", fmt::group_digits(chars)));
  append(out, text.substr(tail));
}

std::string visible_quote(std::string_view text) {
  std::string out = "\"";
  append_cut(out, text, append_visible);
  out.push_back('"');
  return out;
}

}  // namespace corrax
