// Paths of taxonomy facts built by hand, the way the fact reader makes them: an "rfact" top
// segment over the leaves subject, white space, predicate, white space, object. A word that
// starts with '<' is a variable ("var"); otherwise the middle word is a "pred" and the others
// are "v_name" (a variable in the middle has no place in the grammar, but queries may try).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "corrax/src/lexicon.h"
#include "corrax/src/path.h"

namespace corrax::testing_paths {

class FactPaths {
 public:
  explicit FactPaths(Lexicon& lexicon) : lexicon_(lexicon) {}

  // "animal IS0 thing", "<X1>  IS0\t<X1>": three words split at runs of blanks and tabs.
  CXPaths operator()(std::string_view text) {
    std::vector<std::string_view> runs;  // word, blanks, word, blanks, word
    std::size_t i = 0;
    while (i < text.size()) {
      const bool blank = is_blank(text[i]);
      std::size_t j = i;
      while (j < text.size() && is_blank(text[j]) == blank) ++j;
      runs.push_back(text.substr(i, j - i));
      i = j;
    }
    EXPECT_EQ(runs.size(), 5u) << text;
    if (runs.size() != 5) return {};
    const CXSegment* top = &lexicon_.intern("rfact", text, false);
    CXPaths paths;
    paths.emplace_back(Chain{top, &word(runs[0])});
    paths.emplace_back(Chain{top, &lexicon_.intern("WHITESPACE", runs[1], true)});
    paths.emplace_back(Chain{top, &predicate(runs[2])});
    paths.emplace_back(Chain{top, &lexicon_.intern("WHITESPACE", runs[3], true)});
    paths.emplace_back(Chain{top, &word(runs[4])});
    return paths;
  }

  const CXSegment& predicate(std::string_view text) {
    return is_var(text) ? lexicon_.intern("var", text, true) : lexicon_.intern("pred", text, true);
  }

  // The segment a subject or object word is read as.
  const CXSegment& word(std::string_view text) {
    return lexicon_.intern(is_var(text) ? "var" : "v_name", text, true);
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\t'; }
  static bool is_var(std::string_view text) { return !text.empty() && text[0] == '<'; }
  Lexicon& lexicon_;
};

}  // namespace corrax::testing_paths
