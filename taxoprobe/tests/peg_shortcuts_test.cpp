// The PEG layer's shortcuts change no result: every grammar of the system parses the fuzz
// seeds, the examples, the texts written in the tests (and the node texts and prefixes of
// those) the same with shortcuts on and off: the same nodes with the same spans, the same
// errors, the same failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corrax/src/condition.h"
#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "corrax/src/transform.h"
#include "corrax/src/transform_num.h"
#include "corrax/src/transform_str.h"
#include "corrax/src/util/failure.h"
#include "taxoprobe/src/factgrammar.h"

namespace {

namespace fs = std::filesystem;
namespace peg = corrax::peg;

void dump(peg::Nodes nodes, int depth, std::string& out) {
  for (const peg::Node node : nodes) {
    out += std::to_string(depth) + ' ' + std::to_string(node.rule()) + ' ' +
           std::to_string(node.begin()) + ' ' + std::to_string(node.end()) + '\n';
    dump(node.children(), depth + 1, out);
  }
}

using Parse = std::optional<peg::ParseError> (*)(std::string_view text, peg::Tree& tree);

template <class Grammar, class Rule, peg::Shortcuts S>
std::optional<peg::ParseError> parse_with(std::string_view text, peg::Tree& tree) {
  return peg::parse<Grammar, Rule, S>(text, tree);
}

// Everything a parse hands back, as text: the nodes with their spans, or the error in full,
// or the failure's message.
std::string outcome(Parse parse, std::string_view text, peg::Tree& tree, bool& parsed) {
  parsed = false;
  try {
    const auto error = parse(text, tree);
    if (!error) {
      parsed = true;
      std::string out = "nodes\n";
      dump(tree.top(), 0, out);
      return out;
    }
    std::string out = "error\n" + peg::to_string(*error) + "\nexpected";
    for (std::string_view name : error->expected) out += ' ' + std::string(name);
    out += "\nunexpected";
    for (std::string_view name : error->unexpected) out += ' ' + std::string(name);
    return out;
  } catch (const corrax::Failure& failure) {
    return std::string("failure ") + failure.what();
  }
}

// One grammar from its entry rule: compares a fast way (the parse with shortcuts, or the
// grammar's own entry) with the definitions as written on a text, and hands the node texts of
// a successful parse to `more`.
struct Entry {
  std::string name;
  std::function<bool(std::string_view, std::vector<std::string>& more)> same_both_ways;
  int parsed = 0;
};

Entry entry(std::string name, Parse fast, Parse plain) {
  return {std::move(name), [fast, plain](std::string_view text, std::vector<std::string>& more) {
            peg::Tree on_tree;
            peg::Tree off_tree;
            bool on_parsed = false;
            bool off_parsed = false;
            const std::string on = outcome(fast, text, on_tree, on_parsed);
            const std::string off = outcome(plain, text, off_tree, off_parsed);
            EXPECT_EQ(on, off) << "text: " << text;
            if (on_parsed) {
              std::function<void(peg::Nodes)> collect = [&](peg::Nodes nodes) {
                for (const peg::Node node : nodes) {
                  more.emplace_back(node.text());
                  collect(node.children());
                }
              };
              collect(on_tree.top());
            }
            return on == off && on_parsed;
          }};
}

template <class Grammar, class Rule>
Entry entry(std::string name) {
  return entry(std::move(name), &parse_with<Grammar, Rule, peg::Shortcuts::on>,
               &parse_with<Grammar, Rule, peg::Shortcuts::off>);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The contents of the ordinary string literals in a C++ source, with the common escapes read.
// A literal is a '"' that no character literal or raw string holds, up to the next '"'
// without a backslash before it, on one line.
std::vector<std::string> literals_in(std::string_view source) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\'' && i + 2 < source.size()) {
      i += source[i + 1] == '\\' ? 3 : 2;  // a character literal such as '"' or '\''
      continue;
    }
    if (source[i] != '"' || (i > 0 && source[i - 1] == 'R')) continue;
    std::string text;
    std::size_t j = i + 1;
    for (; j < source.size() && source[j] != '"' && source[j] != '\n'; ++j) {
      if (source[j] != '\\' || j + 1 == source.size()) {
        text += source[j];
        continue;
      }
      const char c = source[++j];
      text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    if (j < source.size() && source[j] == '"') found.push_back(std::move(text));
    i = j;
  }
  return found;
}

std::set<std::string> seed_texts() {
  std::set<std::string> texts;
  const fs::path root = SOURCE_DIR;
  for (const auto& file : fs::recursive_directory_iterator(root / "fuzz" / "corpus")) {
    if (file.is_regular_file()) texts.insert(read_file(file.path()));
  }
  // the knowledge files, not the subdirectories of examples in other languages
  for (const auto& file : fs::directory_iterator(root / "examples")) {
    if (file.path().extension() == ".kb") texts.insert(read_file(file.path()));
  }
  for (const fs::path& dir : {root / "corrax" / "tests", root / "taxoprobe" / "tests"}) {
    for (const auto& file : fs::directory_iterator(dir)) {
      if (file.path().extension() != ".cpp") continue;
      for (std::string& text : literals_in(read_file(file.path()))) texts.insert(std::move(text));
    }
  }
  return texts;
}

// Knowledge texts put together from facts, delimiters and blanks of every kind the knowledge
// grammar treats apart: one-character facts, blanks of each kind and length around every
// piece, comments, sections, bytes that are not UTF-8, missing and doubled delimiters.
std::vector<std::string> assembled_knowledge() {
  const std::vector<std::string_view> facts = {
      "a",        "ab",       "a b",    "<X0> IS1 <X1>", "x\ty  z",
      "\xc3\xa4", "a\xff",    "{b}",    "a/b",           "a /* c */ b",
      "-",        "<",        "a-b",    "a<b>",          "\xe2\x97",
      "",         "a{?{b}?}", "{={x}=}"};
  const std::vector<std::string_view> delimiters = {
      "\xe2\x97\x8a", "<>", "->", "\xe2\x86\x92", ";", "\xe2\x88\xa7", "", "{?{c}?}->", "{<{o}>}"};
  const std::vector<std::string_view> blanks = {"",   " ",    "  ", "\t",
                                                "\n", "\r\n", "\r", " /* k */ "};
  std::uint64_t state = 12345;
  const auto pick = [&state](const auto& list) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return list[(state >> 33) % list.size()];
  };
  std::vector<std::string> texts;
  for (int n = 0; n < 20000; ++n) {
    std::string text(pick(blanks));
    // mostly plain pieces, so that most texts parse
    const int pieces = 1 + n % 6;
    for (int i = 0; i < pieces; ++i) {
      const bool plain = n % 3 != 0;
      text += plain ? facts[(state >> 40) % 4] : pick(facts);
      pick(facts);
      text += pick(blanks);
      text += plain ? delimiters[(state >> 40) % 6] : pick(delimiters);
      pick(delimiters);
      text += pick(blanks);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(PegShortcuts, EveryGrammarParsesEveryTextTheSameBothWays) {
  std::vector<Entry> grammars = {
      entry<corrax::kgrammar::Grammar, corrax::kgrammar::knowledge>("knowledge"),
      entry(
          "knowledge, read by KParser", &corrax::KParser::parse,
          &parse_with<corrax::kgrammar::Grammar, corrax::kgrammar::knowledge, peg::Shortcuts::off>),
      entry<corrax::cgrammar::Grammar, corrax::cgrammar::conditions>("conditions"),
      entry<corrax::tgrammar::Grammar, corrax::tgrammar::transforms>("transforms"),
      entry<corrax::tngrammar::Grammar, corrax::tngrammar::expr>("number transform"),
      entry<corrax::tsgrammar::Grammar, corrax::tsgrammar::expr>("string transform"),
      entry<taxoprobe::factgrammar::Grammar, taxoprobe::factgrammar::fact>("fact"),
  };
  const std::set<std::string> seeds = seed_texts();
  ASSERT_GT(seeds.size(), 500u);

  // the seeds, the texts of their nodes, and the prefixes of short ones
  std::set<std::string> texts;
  for (const std::string& seed : seeds) {
    texts.insert(seed);
    std::vector<std::string> more;
    for (Entry& grammar : grammars) (void)grammar.same_both_ways(seed, more);
    for (std::string& text : more) texts.insert(std::move(text));
  }
  for (const std::string& text : std::set<std::string>(texts)) {
    if (text.size() > 200) continue;
    for (std::size_t n = 0; n < text.size(); ++n) texts.insert(text.substr(0, n));
  }

  for (std::string& text : assembled_knowledge()) texts.insert(std::move(text));

  std::vector<std::string> unused;
  for (const std::string& text : texts) {
    for (Entry& grammar : grammars) grammar.parsed += grammar.same_both_ways(text, unused) ? 1 : 0;
  }
  for (const Entry& grammar : grammars) {
    EXPECT_GT(grammar.parsed, 20) << grammar.name << " parsed too few texts to tell anything";
  }
}

}  // namespace
