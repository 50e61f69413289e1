// The PEG layer's out-of-line parts: the parse error of a failed run, its six-line form,
// the tree's rendering for tests, and the node buffer's growth.
#include "corrax/src/peg.h"

#include <fmt/core.h>

#include <algorithm>

#include "corrax/src/util/failure.h"
#include "corrax/src/util/unicode.h"
#include "corrax/src/util/visible.h"

namespace corrax::peg {
namespace {

// The line holding byte `pos`: from just after the last "\n" before it up to and including
// the first "\n" at or after it.
std::string_view line_at(std::string_view text, std::size_t pos) {
  const std::size_t before = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
  const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
  const std::size_t after = text.find('\n', pos);
  const std::size_t end = after == std::string_view::npos ? text.size() : after + 1;
  return text.substr(begin, end - begin);
}

// The names of the rules in `rules`, a mask by rule index, in enumeration order.
std::vector<std::string_view> rule_names_of(std::uint64_t rules, const std::string_view* names) {
  std::vector<std::string_view> result;
  for (std::size_t rule = 0; rules != 0; ++rule, rules >>= 1) {
    if ((rules & 1) != 0) result.push_back(names[rule]);
  }
  return result;
}

// "A", "A or B", "A, B, or C".
std::string enumerate(const std::vector<std::string_view>& names) {
  if (names.size() == 1) return std::string(names[0]);
  if (names.size() == 2) return fmt::format("{} or {}", names[0], names[1]);
  std::string out;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    out.append(names[i]);
    out.append(", ");
  }
  out.append("or ");
  out.append(names.back());
  return out;
}

std::string render(const ParseError& error, std::string_view place_prefix) {
  const std::string line = std::to_string(error.line);
  const std::string pad(line.size(), ' ');
  const CaretLine shown = visible_line_around(error.line_text, error.column);
  return fmt::format("{0}--> {6}{1}:{2}\n{0} |\n{1} | {3}\n{0} | {4}^---\n{0} |\n{0} = {5}", pad,
                     line, error.column, shown.text, shown.pad, message(error), place_prefix);
}

}  // namespace

LineColumn LineCounter::at(std::size_t pos) {
  if (pos < counted_to_) {
    counted_to_ = 0;
    counted_ = {1, 1};
  }
  const LineColumn more = line_and_column(text_.substr(counted_to_), pos - counted_to_);
  counted_ = more.line == 1 ? LineColumn{counted_.line, counted_.column + more.column - 1}
                            : LineColumn{counted_.line + more.line - 1, more.column};
  counted_to_ = pos;
  return counted_;
}

LineColumn line_and_column(std::string_view text, std::size_t pos) {
  // "\n" and "\r\n" end a line, a lone "\r" is an ordinary column
  LineColumn at{1, 1};
  std::string_view rest = text.substr(0, pos);
  while (!rest.empty()) {
    if (rest.substr(0, 2) == "\r\n" || rest[0] == '\n') {
      rest.remove_prefix(rest[0] == '\n' ? 1 : 2);
      ++at.line;
      at.column = 1;
      continue;
    }
    rest.remove_prefix(char_length(rest));
    ++at.column;
  }
  return at;
}

std::string message(const ParseError& error) {
  if (error.expected.empty() && error.unexpected.empty()) return "unknown parsing error";
  if (error.unexpected.empty()) return "expected " + enumerate(error.expected);
  if (error.expected.empty()) return "unexpected " + enumerate(error.unexpected);
  return "unexpected " + enumerate(error.unexpected) + "; expected " + enumerate(error.expected);
}

ParseError in_whole(const ParseError& error, std::string_view whole, std::size_t part_begin) {
  ParseError placed = error;
  placed.offset = part_begin + error.offset;
  const LineColumn at = line_and_column(whole, placed.offset);
  placed.line = at.line;
  placed.column = at.column;
  placed.line_text = std::string(line_at(whole, placed.offset));
  return placed;
}

std::string to_string(Nodes nodes) {
  std::string out;
  for (Node node : nodes) {
    if (!out.empty()) out.append(", ");
    out.append(fmt::format("{} \"{}\"", node.name(), node.text()));
    if (node.has_children()) out.append(fmt::format(" ({})", to_string(node.children())));
  }
  return out;
}

std::string to_string(const ParseError& error) { return render(error, ""); }

std::string to_string(const ParseError& error, std::string_view source) {
  return render(error, fmt::format("{}:", source));
}

void TreeBuilder::grow() {
  tree_.nodes_.resize(std::max<std::size_t>(64, 2 * tree_.nodes_.size()));
  nodes_ = tree_.nodes_.data();
  capacity_ = static_cast<std::uint32_t>(tree_.nodes_.size());
}

void TreeBuilder::too_long() { fail("text too long to parse", ErrorKind::nesting); }

namespace detail {

void Run::move_memo() {
  while (capacity_ - count_ < memo_count_) grow();
  // The records name their sub-trees' ends by index; they move with the nodes. Moving down
  // goes front to back, moving up back to front, so that no record is overwritten unread.
  const std::uint32_t from = memo_first_;
  const std::uint32_t to = count_;
  const auto move = [this, from, to](std::uint32_t i) {
    NodeRecord record = nodes_[from + i];
    record.next = record.next - from + to;
    nodes_[to + i] = record;
  };
  if (to < from) {
    for (std::uint32_t i = 0; i < memo_count_; ++i) move(i);
  } else {
    for (std::uint32_t i = memo_count_; i-- > 0;) move(i);
  }
  memo_first_ = to;
  memo_head_ = nodes_[to];
}

void Run::too_deep() { fail("nesting too deep", ErrorKind::nesting); }

ParseError Run::error() {
  const std::string_view text = tree_.text_;
  const LineColumn at = line_and_column(text, attempt_pos_);
  ParseError error{at.line,
                   at.column,
                   std::string(line_at(text, attempt_pos_)),
                   rule_names_of(positives_, tree_.names_),
                   rule_names_of(negatives_, tree_.names_),
                   attempt_pos_};
  tree_.count_ = 0;
  return error;
}

}  // namespace detail
}  // namespace corrax::peg
