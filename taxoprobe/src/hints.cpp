// Help lines for the common mistakes, and the shown form of unseen characters.
#include "taxoprobe/src/hints.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "corrax/src/util/unicode.h"
#include "corrax/src/util/visible.h"
#include "taxoprobe/src/factgrammar.h"

namespace taxoprobe {
namespace {

// A character, or a range of them, that cannot be seen or passes for a blank, by its
// Unicode name.
struct Unseen {
  char32_t first;
  char32_t last;
  std::string_view name;
};

// In code order.
constexpr Unseen unseen_chars[] = {
    {0x00A0, 0x00A0, "NO-BREAK SPACE"},
    {0x00AD, 0x00AD, "SOFT HYPHEN"},
    {0x034F, 0x034F, "COMBINING GRAPHEME JOINER"},
    {0x061C, 0x061C, "ARABIC LETTER MARK"},
    {0x115F, 0x115F, "HANGUL CHOSEONG FILLER"},
    {0x1160, 0x1160, "HANGUL JUNGSEONG FILLER"},
    {0x1680, 0x1680, "OGHAM SPACE MARK"},
    {0x180E, 0x180E, "MONGOLIAN VOWEL SEPARATOR"},
    {0x2000, 0x2000, "EN QUAD"},
    {0x2001, 0x2001, "EM QUAD"},
    {0x2002, 0x2002, "EN SPACE"},
    {0x2003, 0x2003, "EM SPACE"},
    {0x2004, 0x2004, "THREE-PER-EM SPACE"},
    {0x2005, 0x2005, "FOUR-PER-EM SPACE"},
    {0x2006, 0x2006, "SIX-PER-EM SPACE"},
    {0x2007, 0x2007, "FIGURE SPACE"},
    {0x2008, 0x2008, "PUNCTUATION SPACE"},
    {0x2009, 0x2009, "THIN SPACE"},
    {0x200A, 0x200A, "HAIR SPACE"},
    {0x200B, 0x200B, "ZERO WIDTH SPACE"},
    {0x200C, 0x200C, "ZERO WIDTH NON-JOINER"},
    {0x200D, 0x200D, "ZERO WIDTH JOINER"},
    {0x200E, 0x200E, "LEFT-TO-RIGHT MARK"},
    {0x200F, 0x200F, "RIGHT-TO-LEFT MARK"},
    {0x2028, 0x2028, "LINE SEPARATOR"},
    {0x2029, 0x2029, "PARAGRAPH SEPARATOR"},
    {0x202A, 0x202A, "LEFT-TO-RIGHT EMBEDDING"},
    {0x202B, 0x202B, "RIGHT-TO-LEFT EMBEDDING"},
    {0x202C, 0x202C, "POP DIRECTIONAL FORMATTING"},
    {0x202D, 0x202D, "LEFT-TO-RIGHT OVERRIDE"},
    {0x202E, 0x202E, "RIGHT-TO-LEFT OVERRIDE"},
    {0x202F, 0x202F, "NARROW NO-BREAK SPACE"},
    {0x205F, 0x205F, "MEDIUM MATHEMATICAL SPACE"},
    {0x2060, 0x2060, "WORD JOINER"},
    {0x2061, 0x2061, "FUNCTION APPLICATION"},
    {0x2062, 0x2062, "INVISIBLE TIMES"},
    {0x2063, 0x2063, "INVISIBLE SEPARATOR"},
    {0x2064, 0x2064, "INVISIBLE PLUS"},
    {0x2066, 0x2066, "LEFT-TO-RIGHT ISOLATE"},
    {0x2067, 0x2067, "RIGHT-TO-LEFT ISOLATE"},
    {0x2068, 0x2068, "FIRST STRONG ISOLATE"},
    {0x2069, 0x2069, "POP DIRECTIONAL ISOLATE"},
    {0x206A, 0x206F, "DEPRECATED FORMAT CHARACTER"},
    {0x3000, 0x3000, "IDEOGRAPHIC SPACE"},
    {0x3164, 0x3164, "HANGUL FILLER"},
    {0xFEFF, 0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {0xFFA0, 0xFFA0, "HALFWIDTH HANGUL FILLER"},
    {0xE0001, 0xE007F, "TAG CHARACTER"},
};

// The entry of `c`, or nullptr when it can be seen.
const Unseen* unseen(char32_t c) {
  if (c < 0xA0) return nullptr;
  for (const Unseen& u : unseen_chars) {
    if (c < u.first) return nullptr;
    if (c <= u.last) return &u;
  }
  return nullptr;
}

std::string code_of(char32_t c) { return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)); }

void append_shown(std::string& out, std::string_view text) {
  // runs of characters that can be seen go through append_visible whole
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t c = 0;
    const std::size_t length = corrax::decode_utf8(text.substr(at), c);
    if (length == 0) {
      ++at;
      continue;
    }
    if (unseen(c) != nullptr) {
      corrax::append_visible(out, text.substr(run, at - run));
      // appended piece by piece: gcc 12 at -O3 warns falsely of an overlap in "<" + code
      out += '<';
      out += code_of(c);
      out += '>';
      run = at + length;
    }
    at += length;
  }
  corrax::append_visible(out, text.substr(run));
}

// The blanks of the fact grammar, which separate the words of a fact.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_blank(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && !is_blank(text[at])) ++at;
    words.push_back(text.substr(start, at - start));
  }
  return words;
}

bool is_fact(std::string_view text) {
  corrax::peg::Tree tree;
  return !FactParser::parse(text, tree).has_value();
}

// "IS" or "ISA" followed by one or more digits, as the fact grammar reads a relation.
bool is_relation(std::string_view word) {
  if (!word.starts_with("IS")) return false;
  word.remove_prefix(word.starts_with("ISA") && word.size() > 3 ? 3 : 2);
  if (word.empty()) return false;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The help for `word`, a subject or object that is neither a name nor a variable; none when
// only unseen characters spoil it, which a help line of their own names.
std::optional<std::string> term_hint(std::string_view word) {
  if (word.starts_with("<")) {
    return fmt::format(
        "{} is no variable: a variable is \"<\", a capital letter, letters, digits and \">\", as "
        "<X>, <Total> or <X12>",
        shown_quote(word));
  }
  std::vector<std::string> bad;
  for (std::string_view rest = word; !rest.empty();) {
    char32_t c = 0;
    std::size_t length = corrax::decode_utf8(rest, c);
    const bool decoded = length != 0;
    if (!decoded) length = 1;
    const std::string_view ch = rest.substr(0, length);
    rest.remove_prefix(length);
    if (decoded && (is_ascii_alnum(c) || unseen(c) != nullptr)) continue;
    std::string one = shown_quote(ch);
    if (decoded && c >= 0x80) one += " (" + code_of(c) + ")";
    if (std::find(bad.begin(), bad.end(), one) == bad.end()) bad.push_back(std::move(one));
  }
  if (bad.empty()) return std::nullopt;
  std::string listed = bad.front();
  for (std::size_t i = 1; i < bad.size(); ++i) {
    listed += (i + 1 == bad.size() ? " or " : ", ") + bad[i];
  }
  return fmt::format("{} is no name: a name holds only ASCII letters and digits, not {}",
                     shown_quote(word), listed);
}

// REQUIRES: `unseen_named`: whether a help line names unseen characters of `text`.
void fact_hints(std::string_view text, bool unseen_named, std::vector<std::string>& hints) {
  std::string_view bare = trim_blanks(text);
  bool terminated = false;
  for (const std::string_view terminator : {"\u25CA", "<>"}) {
    if (bare.ends_with(terminator)) {
      bare = trim_blanks(bare.substr(0, bare.size() - terminator.size()));
      terminated = true;
      break;
    }
  }
  if (terminated && is_fact(bare)) {
    hints.push_back(fmt::format("a pattern is written without the \u25CA that ends a sentence: {}",
                                shown_quote(bare)));
    return;
  }
  if (bare.find("/*") != std::string_view::npos) {
    hints.push_back("a comment cannot stand inside a fact: put it before or after the sentence");
    return;
  }
  const std::vector<std::string_view> words = words_of(bare);
  if (words.size() >= 6) {
    // two facts run together where a terminator is missing
    const auto span = [&](std::size_t first, std::size_t last) {
      const std::size_t begin = static_cast<std::size_t>(words[first].data() - bare.data());
      const std::size_t end =
          static_cast<std::size_t>(words[last].data() - bare.data()) + words[last].size();
      return bare.substr(begin, end - begin);
    };
    if (is_fact(span(0, 2)) && is_fact(span(3, 5))) {
      hints.push_back(fmt::format(
          "is a \u25CA missing after {}? Every sentence ends with \u25CA or <>, and a fact is "
          "three words",
          shown_quote(span(0, 2))));
      return;
    }
  }
  if (words.size() != 3) {
    // unseen characters are the likelier reason: a no-break space joins two words into one
    if (unseen_named) return;
    hints.push_back(
        "a fact is three words with blanks between them: a subject, a relation and an object, "
        "as in dog IS1 mammal");
    return;
  }
  if (!is_relation(words[1])) {
    hints.push_back(
        fmt::format("{} is no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2",
                    shown_quote(words[1])));
  }
  for (const std::string_view term : {words[0], words[2]}) {
    if (FactParser::read_term(term)) continue;
    if (std::optional<std::string> hint = term_hint(term)) hints.push_back(std::move(*hint));
  }
}

// Whether the first sentence of `text` carries a conditions section followed by a
// transforms section, which the knowledge grammar takes in the other order only.
bool has_conditions_before_transforms(std::string_view text) {
  bool after_conditions = false;
  std::size_t at = 0;
  // the index past `close` from `at`, or npos
  const auto past = [&](std::string_view close) {
    const std::size_t found = text.find(close, at);
    return found == std::string_view::npos ? found : found + close.size();
  };
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\u25CA") || rest.starts_with("<>")) return false;
    if (rest.starts_with("{={")) {
      if (after_conditions) return true;
      at = past("}=}");
    } else if (rest.starts_with("{?{")) {
      at = past("}?}");
      after_conditions = true;
      continue;
    } else if (rest.starts_with("{<{")) {
      at = past("}>}");
    } else if (rest.starts_with("/*")) {
      // a comment between the sections leaves them next to each other
      at = past("*/");
      continue;
    } else {
      if (!is_blank(rest.front())) after_conditions = false;
      ++at;
      continue;
    }
    after_conditions = false;
  }
  return false;
}

void knowledge_hints(std::string_view text, std::vector<std::string>& hints) {
  if (has_conditions_before_transforms(text)) {
    hints.push_back(
        "an antecedent's transforms come before its conditions: <X> IS1 <N> {={ ... }=} "
        "{?{ ... }?} -> ...");
  }
  // the text would read with a terminator at its end
  const std::string closed = std::string(text) + " \u25CA";
  corrax::peg::Tree tree;
  if (!corrax::trim_white_space(text).empty() && !corrax::KParser::parse(closed, tree)) {
    hints.push_back("every sentence ends with \u25CA or <>, the last one too");
  }
}

// The help for the unseen characters of `text`, each named once, in the order they come.
std::optional<std::string> unseen_hint(std::string_view text) {
  std::vector<char32_t> seen;
  std::string named;
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    const std::size_t length = corrax::decode_utf8(text.substr(at), c);
    const Unseen* u = length == 0 ? nullptr : unseen(c);
    if (u != nullptr && std::find(seen.begin(), seen.end(), c) == seen.end()) {
      seen.push_back(c);
      if (!named.empty()) named += ", ";
      // an editor's byte order mark at the start of a file, rather than a character typed
      named += fmt::format("<{}> {}", code_of(c),
                           at == 0 && c == 0xFEFF ? "BYTE ORDER MARK at the start" : u->name);
    }
    at += length == 0 ? 1 : length;
  }
  if (named.empty()) return std::nullopt;
  return fmt::format(
      "the text holds characters that cannot be seen or pass for blanks, and are no blanks to "
      "the language: {}; delete them, or type plain blanks",
      named);
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  append_shown(out, text);
  return out;
}

std::string shown_quote(std::string_view text) {
  std::string out = "\"";
  corrax::append_cut(out, text, append_shown);
  out.push_back('"');
  return out;
}

std::vector<std::string> hints_for(std::string_view text, std::string_view message) {
  std::vector<std::string> hints;
  if (std::optional<std::string> hint = unseen_hint(text)) hints.push_back(std::move(*hint));
  if (message.starts_with("fact pairset")) {
    fact_hints(text, !hints.empty(), hints);
  } else if (message.starts_with("Parsing problem!")) {
    knowledge_hints(text, hints);
  }
  return hints;
}

std::string with_help(std::string_view report, std::string_view text) {
  return with_help(report, text, report);
}

std::string with_help(std::string_view report, std::string_view text, std::string_view message) {
  std::string out(report);
  for (const std::string& hint : hints_for(text, message)) (out += "\nhelp: ") += hint;
  return out;
}

std::string report_of(const corrax::Error& error) {
  // a told fact is the text that failed; for a firing rule the part that failed is not known
  if (error.sentence_kind() != corrax::Sentence::fact) return error.what();
  return with_help(error.what(), error.sentence(), error.message());
}

}  // namespace taxoprobe
