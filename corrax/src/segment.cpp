#include "corrax/src/segment.h"

#include <fmt/core.h>

namespace corrax {

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out.append(fmt::format("\\u{{{:x}}}", c));
        } else {
          out.push_back(ch);
        }
    }
  }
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
