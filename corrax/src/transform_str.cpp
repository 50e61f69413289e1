// The string evaluator: its operators on characters and the evaluation of an expression's tree.
#include "corrax/src/transform_str.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <string>

#include "corrax/src/util/failure.h"
#include "corrax/src/util/numtext.h"
#include "corrax/src/util/unicode.h"

namespace corrax {
namespace {

// A substring bound: an optional "+" and decimal digits, below 2^64.
std::optional<std::uint64_t> read_bound(std::string_view text) {
  // Just one "+" is dropped: "+5" reads as 5, while "++5" and "-1" are refused because from_chars
  // accepts no sign for an unsigned type.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);  // no sign for unsigned
  // Empty text and values of 2^64 or more come back as an error code. The comparison with `end`
  // refuses digits followed by something else, such as "12a", which from_chars alone would accept
  // as 12.
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The occurrences of `from` that replace_all replaces in `text`.
std::size_t occurrences(std::string_view text, std::string_view from) {
  // This has to count exactly what replace_all inserts, since the length check before a
  // replacement relies on it. An empty `from` gives one more than the number of characters: 4 for
  // "abc".
  if (from.empty()) {
    std::size_t boundaries = 1;
    for (std::size_t at = 0; at < text.size(); at += char_length(text.substr(at))) ++boundaries;
    return boundaries;
  }
  std::size_t hits = 0;
  // The search resumes after the whole hit, so hits do not overlap: "aa" is found once in "aaa".
  for (std::size_t at = 0, hit; (hit = text.find(from, at)) != std::string_view::npos;
       at = hit + from.size()) {
    ++hits;
  }
  return hits;
}

// `text` with every non-overlapping occurrence of `from`, leftmost first, replaced by `to`.
// The empty text occurs at every character boundary, both ends included.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // Replacing the empty text in "ab" by "-" gives "-a-b-". Stepping by whole characters keeps `to`
  // from landing inside a multi-byte one.
  if (from.empty()) {
    out.append(to);
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
      length = char_length(text.substr(at));
      out.append(text.substr(at, length));
      out.append(to);
    }
    return out;
  }
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos;
       at = hit + from.size()) {
    out.append(text.substr(at, hit - at));
    out.append(to);
  }
  // The tail after the last hit, or the whole text when there was none. `at` is at most the text's
  // size, so substr stays in range.
  out.append(text.substr(at));
  return out;
}

}  // namespace

std::optional<peg::ParseError> TSParser::parse(std::string_view text, peg::Tree& tree) {
  return peg::parse<tsgrammar::Grammar, tsgrammar::expr>(text, tree);
}

void TSParser::check_length(std::size_t length) const {
  if (length <= max_length_) return;
  fail(fmt::format("memory limit reached: a text of {} would be made", size_text(length)),
       ErrorKind::memory_limit);
}

const CXSegment& TSParser::compile(std::string_view text, const Matching& matching) {
  if (const auto error = parse(text, tree_)) {
    fail(exprlang::parse_failure("These do not seem like transforms: ", text, *error, matching));
  }
  return compile_expr(tree_.top().front(), matching);
}

const CXSegment& TSParser::compile_expr(peg::Node node, const Matching& matching) {
  // A count or byte offset as a "v_decimal" segment, formatted without allocating.
  const auto decimal = [this](std::size_t n) -> const CXSegment& {
    // A 64-bit count has at most 20 digits, so the buffer is large enough and the error code of
    // to_chars needs no look.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return lexicon.intern("v_decimal",
                          std::string_view(digits, static_cast<std::size_t>(end - digits)), true);
  };
  // Literal and variable nodes have no children, so this iterator may be dereferenced only in the
  // cases for expressions.
  auto child = node.children().begin();
  switch (node.rule()) {
    case peg::rule_index<tsgrammar::Grammar, tsgrammar::expr>:
      return compile_expr(*child, matching);
    case peg::rule_index<tsgrammar::Grammar, tsgrammar::v_string>:
    case peg::rule_index<tsgrammar::Grammar,
                         tsgrammar::v_decimal>:  // stays text as written: 007 is 007
      return lexicon.intern(node.name(), node.text(), true);
    case peg::rule_index<tsgrammar::Grammar, tsgrammar::var>: {
      return exprlang::bound_segment(node, matching, lexicon, "segment");
    }
    case peg::rule_index<tsgrammar::Grammar, tsgrammar::monadicExpr>: {  // "len"
      // "len" is the only monadic operator, so its node is stepped over without reading its text.
      const CXSegment& a = compile_expr(*++child, matching);
      return decimal(a.text.size());
    }
    case peg::rule_index<tsgrammar::Grammar, tsgrammar::dyadicExpr>: {
      const std::string_view op = (*child).text();
      // This reference is held while the next operand is evaluated, which may intern a new
      // segment. The lexicon must therefore keep existing segments in place as it grows; the three
      // operands below rely on the same.
      const CXSegment& a = compile_expr(*++child, matching);
      const CXSegment& b = compile_expr(*++child, matching);
      if (op == "concat") {
        check_length(a.text.size() + b.text.size());
        std::string text;
        text.reserve(a.text.size() + b.text.size());
        text.append(a.text).append(b.text);
        return lexicon.intern_with_text(a.name, std::move(text), true);
      }
      // "index_of"
      const std::size_t at = a.text.find(b.text);
      // An empty `b` is found at 0, not reported as "-1". The offset is in bytes: in the UTF-8
      // text "éa", "a" is at 2, although "substring" counts it as character 1.
      return at == std::string_view::npos ? lexicon.intern("v_decimal", "-1", true) : decimal(at);
    }
    case peg::rule_index<tsgrammar::Grammar, tsgrammar::triadicExpr>: {
      const std::string_view op = (*child).text();
      const CXSegment& a = compile_expr(*++child, matching);
      const CXSegment& b = compile_expr(*++child, matching);
      const CXSegment& c = compile_expr(*++child, matching);
      if (op == "replace") {
        const std::size_t hits = occurrences(a.text, b.text);
        // Hits do not overlap, so they cover no more than the text and the subtraction cannot go
        // below zero. Replacing "," by "--" in "a,b,c" gives 5 - 2 * 1 + 2 * 2 = 7 bytes.
        check_length(a.text.size() - hits * b.text.size() + hits * c.text.size());
        return lexicon.intern_with_text(a.name, replace_all(a.text, b.text, c.text), true);
      }
      // "substring": at most c characters from character b
      const std::optional<std::uint64_t> start = read_bound(b.text);
      const std::optional<std::uint64_t> count = read_bound(c.text);
      // The "-1" that "index_of" gives for a miss is no valid bound, so passing it on as a start
      // fails here.
      if (!start || !count) fail("die");
      // Character counts become byte offsets in two steps, the second measured from where the
      // first ended. For "héllo" from 1 with count 3, `rest` is "éllo" and its first three
      // characters take four bytes, giving "éll".
      const std::string_view rest = a.text.substr(skip_chars(a.text, *start));
      return lexicon.intern(a.name, rest.substr(0, skip_chars(rest, *count)), true);
    }
    default:
      fail("Unexpected expression: " + std::string(node.name()));
  }
}

}  // namespace corrax
