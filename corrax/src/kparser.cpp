// The knowledge grammar's entry: one parse of a knowledge text into its sentences.
//
// Most told texts are plain: sentences of facts and arrows and separators, with blanks, but
// no comment and no section. On those the grammar's rules come down to cutting the text at
// its delimiters, and where its blanks land in the tree follows from how the rules skip, so
// such a text is read in one pass that writes the tree directly. Any other text, and any text
// that would not parse, is left to the grammar.
#include "corrax/src/kparser.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "corrax/src/util/unicode.h"

namespace corrax {
namespace {

template <class Rule>
constexpr std::uint32_t index_of =
    static_cast<std::uint32_t>(peg::rule_index<kgrammar::Grammar, Rule>);

enum class Delimiter : std::uint8_t { none, terminator, arrow, separator };

// What a byte is to the plain reading: a blank, a byte that needs a closer look (it may begin
// a delimiter, a comment, a section or a character of several bytes), or a character alone.
enum class ByteKind : std::uint8_t { plain, blank, special };
constexpr std::array<ByteKind, 256> byte_kinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (const char c : peg::blank_bytes) kinds[static_cast<unsigned char>(c)] = ByteKind::blank;
  for (const char c : {'<', '-', ';', '{', '/'}) {
    kinds[static_cast<unsigned char>(c)] = ByteKind::special;
  }
  for (std::size_t b = 0x80; b < 256; ++b) kinds[b] = ByteKind::special;
  return kinds;
}();

// A plain text's reading: the tree as the grammar builds it, or false where the text is not
// plain or does not parse.
class PlainReading {
 public:
  PlainReading(std::string_view text, peg::Tree& tree)
      : text_(text), tree_(tree, text, peg::rule_names<kgrammar::Grammar>) {}

  bool read();

 private:
  // A blank run, a WHITESPACE node.
  struct Blanks {
    std::uint32_t begin;
    std::uint32_t end;
  };
  // A fact of a sentence and what follows it: the blanks up to its delimiter, the delimiter,
  // and the blanks after the delimiter, which end where the next fact begins.
  struct Fact {
    std::size_t begin;
    std::size_t end;          // of the fact's node: its last character, and the blanks after
                              // it when it is one character long
    std::size_t first_blank;  // its blank runs in blanks_
    std::size_t last_blank;
    std::size_t delimiter;  // where the delimiter begins, after the blanks past `end`
    std::size_t after;      // just past the delimiter
    Delimiter kind;
  };

  ByteKind kind(std::size_t at) const { return byte_kinds[static_cast<unsigned char>(text_[at])]; }
  std::size_t blanks_from(std::size_t at) const {
    while (at < text_.size() && kind(at) == ByteKind::blank) ++at;
    return at;
  }
  // The delimiter that begins at `at`, and its length.
  Delimiter delimiter_at(std::size_t at, std::size_t& length) const;
  bool read_fact(std::size_t at, Fact& fact);
  bool read_sentence(std::size_t at);
  void write_fact(const Fact& fact);
  bool add_blanks(std::size_t begin, std::size_t end) {
    if (blank_count_ == max_blanks) return false;
    blanks_[blank_count_++] = {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
    return true;
  }
  void write_blanks(std::size_t begin, std::size_t end) {
    if (begin != end) tree_.add_leaf(index_of<kgrammar::WHITESPACE>, begin, end);
  }
  void write_sentence();

  // A sentence with more facts or blank runs is left to the grammar.
  static constexpr std::size_t max_facts = 16;
  static constexpr std::size_t max_blanks = 32;

  std::string_view text_;
  peg::TreeBuilder tree_;
  // of the sentence being read
  std::array<Fact, max_facts> facts_;
  std::size_t fact_count_ = 0;
  std::array<Blanks, max_blanks> blanks_;
  std::size_t blank_count_ = 0;
};

Delimiter PlainReading::delimiter_at(std::size_t at, std::size_t& length) const {
  const std::size_t left = text_.size() - at;
  if (left == 0) return Delimiter::none;
  const auto byte = [this, at](std::size_t i) { return static_cast<unsigned char>(text_[at + i]); };
  switch (byte(0)) {
    case '<':
      length = 2;
      return left >= 2 && byte(1) == '>' ? Delimiter::terminator : Delimiter::none;
    case '-':
      length = 2;
      return left >= 2 && byte(1) == '>' ? Delimiter::arrow : Delimiter::none;
    case ';':
      length = 1;
      return Delimiter::separator;
    case 0xe2:  // "◊" is e2 97 8a, "→" e2 86 92, "∧" e2 88 a7
      length = 3;
      if (left < 3) return Delimiter::none;
      if (byte(1) == 0x97 && byte(2) == 0x8a) return Delimiter::terminator;
      if (byte(1) == 0x86 && byte(2) == 0x92) return Delimiter::arrow;
      if (byte(1) == 0x88 && byte(2) == 0xa7) return Delimiter::separator;
      return Delimiter::none;
    default:
      return Delimiter::none;
  }
}

// The fact at `at` (not a blank), as the grammar's `fact` reads it: characters with the skip
// between them, up to the first delimiter after a skip. A skip that no character follows is
// left out, but for a fact of one character (a repetition of one round keeps its skip).
bool PlainReading::read_fact(std::size_t at, Fact& fact) {
  fact.begin = at;
  fact.first_blank = blank_count_;
  std::size_t characters = 0;
  std::size_t end = at;  // past the last character
  while (end < text_.size()) {
    if (kind(end) == ByteKind::plain) {
      const std::size_t from = end;
      do {
        ++end;
      } while (end < text_.size() && kind(end) == ByteKind::plain);
      characters += end - from;
    } else {
      std::size_t length = 0;
      if (delimiter_at(end, length) != Delimiter::none) break;
      // a comment or a section: the grammar's
      if (text_[end] == '{' || text_.substr(end, 2) == "/*") return false;
      char32_t c = 0;
      length = decode_utf8(text_.substr(end), c);
      if (length == 0) return false;
      end += length;
      ++characters;
    }
    // blanks that a character follows lie inside the fact
    const std::size_t next = blanks_from(end);
    if (next == end) continue;
    std::size_t length = 0;
    if (next == text_.size() || delimiter_at(next, length) != Delimiter::none) break;
    if (!add_blanks(end, next)) return false;
    end = next;
  }
  if (characters == 0) return false;
  fact.end = end;
  fact.delimiter = blanks_from(end);
  if (characters == 1 && fact.delimiter != end) {
    if (!add_blanks(end, fact.delimiter)) return false;
    fact.end = fact.delimiter;
  }
  fact.last_blank = blank_count_;
  std::size_t length = 0;
  fact.kind = delimiter_at(fact.delimiter, length);
  fact.after = fact.delimiter + length;
  return fact.kind != Delimiter::none;
}

// The facts of the sentence at `at` up to its terminator, checked to be a fact or a rule.
bool PlainReading::read_sentence(std::size_t at) {
  fact_count_ = 0;
  blank_count_ = 0;
  for (;;) {
    if (fact_count_ == max_facts) return false;
    Fact& fact = facts_[fact_count_++];
    if (!read_fact(at, fact)) return false;
    if (fact.kind == Delimiter::terminator) break;
    at = blanks_from(fact.after);
  }
  // a rule: antecedents up to the first delimiter that is no arrow, then consequents
  // separated by separators
  std::size_t i = 0;
  while (facts_[i].kind == Delimiter::arrow) ++i;
  if (i == 0) return fact_count_ == 1;
  for (; i + 1 < fact_count_; ++i) {
    if (facts_[i].kind != Delimiter::separator) return false;
  }
  return true;
}

void PlainReading::write_fact(const Fact& fact) {
  const std::uint32_t node = tree_.open(index_of<kgrammar::fact>, fact.begin);
  for (std::size_t b = fact.first_blank; b < fact.last_blank; ++b) {
    write_blanks(blanks_[b].begin, blanks_[b].end);
  }
  tree_.close(node, fact.end);
}

// The nodes of the sentence read, and the blanks between it and its terminator.
void PlainReading::write_sentence() {
  const Fact& first = facts_[0];
  const Fact& last = facts_[fact_count_ - 1];
  if (first.kind == Delimiter::terminator) {
    write_fact(first);
    write_blanks(first.end, first.delimiter);
    return;
  }
  const std::uint32_t rule = tree_.open(index_of<kgrammar::rule>, first.begin);
  std::size_t i = 0;
  for (; facts_[i].kind == Delimiter::arrow; ++i) {
    const Fact& fact = facts_[i];
    const std::uint32_t antecedents = tree_.open(index_of<kgrammar::antecedents>, fact.begin);
    write_fact(fact);
    write_blanks(fact.end, fact.delimiter);
    tree_.close(antecedents, fact.after);
    write_blanks(fact.after, facts_[i + 1].begin);
  }
  const std::uint32_t consequents = tree_.open(index_of<kgrammar::consequents>, facts_[i].begin);
  if (i + 1 == fact_count_) {
    // the skip after a single consequent is kept: the repetition after it matched nothing
    write_fact(last);
    write_blanks(last.end, last.delimiter);
    tree_.close(consequents, last.delimiter);
    tree_.close(rule, last.delimiter);
    return;
  }
  for (; i + 1 < fact_count_; ++i) {
    const Fact& fact = facts_[i];
    write_fact(fact);
    write_blanks(fact.end, fact.delimiter);
    write_blanks(fact.after, facts_[i + 1].begin);
  }
  write_fact(last);
  tree_.close(consequents, last.end);
  tree_.close(rule, last.end);
  write_blanks(last.end, last.delimiter);
}

bool PlainReading::read() {
  // knowledge: the blanks before rknowledge, rknowledge, the blanks after it, EOI
  std::size_t at = blanks_from(0);
  write_blanks(0, at);
  if (at == text_.size()) return false;
  const std::uint32_t rknowledge = tree_.open(index_of<kgrammar::rknowledge>, at);
  for (bool first = true;; first = false) {
    if (!read_sentence(at)) return false;
    write_sentence();
    const std::size_t after = facts_[fact_count_ - 1].after;
    at = blanks_from(after);
    if (at != text_.size()) {
      write_blanks(after, at);
      continue;
    }
    // the repetition of sentences keeps the skip after its first round only
    if (first) {
      write_blanks(after, at);
      tree_.close(rknowledge, at);
    } else {
      tree_.close(rknowledge, after);
      write_blanks(after, at);
    }
    break;
  }
  tree_.add_leaf(index_of<kgrammar::EOI>, text_.size(), text_.size());
  tree_.finish();
  return true;
}

}  // namespace

std::optional<peg::ParseError> KParser::parse(std::string_view text, peg::Tree& tree) {
  if constexpr (peg::default_shortcuts == peg::Shortcuts::on) {
    if (PlainReading(text, tree).read()) return std::nullopt;
  }
  return peg::parse<kgrammar::Grammar, kgrammar::knowledge>(text, tree);
}

}  // namespace corrax
