// Tells any text to a knowledge base of its own: the knowledge grammar, the fact reader, the
// inference loop with its trees, conditions and output sections.
//
// The loop runs for as long as the told knowledge keeps deriving new facts, and some
// knowledge does so without end; such texts are passed over, since running forever is then
// their meaning and not a hang (see may_derive_forever). The transforms they would need have
// targets of their own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corrax/src/kparser.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/util/unicode.h"
#include "fuzz/harness.h"
#include "taxoprobe/src/cxparser.h"
#include "taxoprobe/src/kb.h"

namespace {

namespace kgrammar = corrax::kgrammar;
using corrax::peg::Node;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alpha(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The variables written in a fact text, as the fact grammar reads them: "<", a capital
// letter, letters, digits, ">".
std::vector<std::string_view> variables_in(std::string_view text) {
  std::vector<std::string_view> found;
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    std::size_t j = i + 1;
    if (j >= text.size() || !is_upper(text[j])) continue;
    while (++j < text.size() && is_alpha(text[j])) {
    }
    while (j < text.size() && is_digit(text[j])) ++j;
    if (j < text.size() && text[j] == '>') found.push_back(text.substr(i, j + 1 - i));
  }
  return found;
}

// True when every variable of the rule's consequent facts occurs in one of its antecedents.
bool consequents_are_bound(Node rule) {
  std::vector<std::string_view> bound;
  for (Node part : rule.children()) {
    for (Node piece : part.children()) {
      if (!piece.is<kgrammar::Grammar, kgrammar::fact>()) continue;
      const std::vector<std::string_view> vars = variables_in(piece.text());
      if (part.is<kgrammar::Grammar, kgrammar::antecedents>()) {
        bound.insert(bound.end(), vars.begin(), vars.end());
        continue;
      }
      for (std::string_view var : vars) {
        if (std::find(bound.begin(), bound.end(), var) == bound.end()) return false;
      }
    }
  }
  return true;
}

// Knowledge whose derivations may never end: transforms compute new values, and a
// consequent with a variable no antecedent binds makes facts that hold variables its rule
// did not see. Without these every derived fact is made of told values and told variables,
// and there are finitely many; a fact that holds variables is known once stored.
bool may_derive_forever(std::string_view text) {
  if (text.find("{={") != std::string_view::npos) return true;
  corrax::peg::Tree tree;
  if (corrax::KParser::parse(corrax::trim_white_space(text), tree)) return false;
  for (Node top : tree.top()) {
    for (Node sentence : top.children()) {
      if (sentence.is<kgrammar::Grammar, kgrammar::rule>() && !consequents_are_bound(sentence))
        return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    if (may_derive_forever(text)) return;
    // Not IsaGen::gen_kb, whose lexicons and readers live until the process ends: here they
    // go with the input, so memory stays flat and whatever is lost shows as a leak.
    corrax::Lexicon lexicon;
    taxoprobe::CXParser reader(lexicon);
    taxoprobe::KB kb(reader);
    kb.tell(text);
  });
}
