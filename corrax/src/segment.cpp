// The table of segment names, and the quoted and debug forms of segments.
#include "corrax/src/segment.h"

#include <fmt/core.h>

#include <deque>
#include <mutex>
#include <ostream>

#include "absl/container/flat_hash_map.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/unicode.h"
#include "corrax/src/util/visible.h"

namespace corrax {
namespace {

// Where the names live: never destroyed, as segments of every lexicon refer to them until
// the process ends. Names are the grammars' rule names, so the table holds a few dozen and
// stops growing once each grammar has run; lexicons on other threads add to it under the
// mutex. A stored name never changes, so reading it by its handle takes no lock.
struct NameTable {
  std::mutex mutex;
  std::deque<std::string> texts;  // deque never relocates elements
  absl::flat_hash_map<std::string_view, std::uint16_t> handles{{std::string_view(), 0}};
};

NameTable& name_table() {
  static NameTable* const table = new NameTable;
  return *table;
}

}  // namespace

constinit std::array<std::string_view, SegmentName::max_names> SegmentName::stored_{};

SegmentName SegmentName::of(std::string_view name) {
  NameTable& table = name_table();
  const std::lock_guard<std::mutex> lock(table.mutex);
  const auto it = table.handles.find(name);
  if (it != table.handles.end()) return SegmentName(it->second);
  const std::size_t index = table.handles.size();
  if (index == max_names) fail("too many segment names");
  const std::string_view text = table.texts.emplace_back(name);
  stored_[index] = text;
  table.handles.emplace(text, static_cast<std::uint16_t>(index));
  return SegmentName(static_cast<std::uint16_t>(index));
}

std::ostream& operator<<(std::ostream& out, SegmentName name) { return out << name.view(); }

std::ostream& operator<<(std::ostream& out, SegmentText text) { return out << text.view(); }

namespace {

void append_escaped(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x80) {
      // C1 characters and bytes outside well-formed UTF-8 are escaped too
      char32_t decoded = 0;
      const std::size_t length = decode_utf8(text, decoded);
      if (length == 0) {
        out.append(fmt::format("\\x{{{:02x}}}", c));
      } else if (decoded <= 0x9F) {
        out.append(fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(decoded)));
      } else {
        out.append(text.substr(0, length));
      }
      text.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    const char ch = text[0];
    text.remove_prefix(1);
    switch (c) {
      // one escape per line, read as a table
      // clang-format off
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      // clang-format on
      default:
        if (c < 0x20 || c == 0x7F) {
          out.append(fmt::format("\\u{{{:x}}}", c));
        } else {
          out.push_back(ch);
        }
    }
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  append_cut(out, text, append_escaped);
  out.push_back('"');
}

void append_debug_form(std::string& out, const CXSegment& segment) {
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  out.append("CXSegment { text: ");
  append_quoted(out, segment.text);
  out.append(", name: ");
  append_quoted(out, segment.name);
  out.append(fmt::format(", is_leaf: {}, is_var: {}, in_var_range: {}, is_empty: {}, unique: {} }}",
                         flag(segment.is_leaf), flag(segment.is_var), flag(segment.in_var_range),
                         flag(segment.is_empty), flag(segment.unique)));
}

std::string debug_form(const CXSegment& segment) {
  std::string out;
  append_debug_form(out, segment);
  return out;
}

}  // namespace corrax
