// Reads any text as one taxonomy fact and, when it is one, binds each of its variables to a
// segment of the fact itself and substitutes, as rules do with their consequents; the
// substituted paths must be what reading the rebuilt text gives. A text that the language
// reads without the parse must be a fact that the parse reads as the same paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/peg.h"
#include "fuzz/harness.h"
#include "taxoprobe/src/cxparser.h"
#include "taxoprobe/src/factgrammar.h"

namespace {

// The language with its reading of plain facts turned off: every text is parsed.
struct GrammarOnly : taxoprobe::TaxonomyFacts {
  bool read(std::string_view /*text*/, corrax::ReaderCore& /*reader*/,
            corrax::CXPaths& /*paths*/) const {
    return false;
  }
};

// The same records and identities, path by path.
bool same_paths(const corrax::CXPaths& a, const corrax::CXPaths& b) {
  bool same = a.size() == b.size();
  for (std::size_t i = 0; same && i < a.size(); ++i) {
    same = a[i].identity == b[i].identity && a[i].segments == b[i].segments;
  }
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    // A lexicon per input: memory stays flat and a lost segment shows as a leak.
    corrax::Lexicon lexicon;
    taxoprobe::CXParser reader{lexicon};
    corrax::CXPaths direct;
    if (taxoprobe::TaxonomyFacts().read(text, reader, direct)) {
      corrax::peg::Tree tree;
      if (taxoprobe::FactParser::parse(text, tree)) std::abort();
      if (!same_paths(direct, corrax::Reader<GrammarOnly>(lexicon).parse_fact(text))) std::abort();
    }
    corrax::CXPaths paths = reader.parse_fact(text);
    // The next path's value, round the list: names, relations, blanks and other variables.
    corrax::Matching matching;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].value->is_var)
        matching.insert(*paths[i].value, *paths[(i + 1) % paths.size()].value);
    }
    const corrax::Substituted s = reader.substitute_fact(paths, matching);
    if (!s.substituted) return;
    // however the paths were made, they are what reading the rebuilt text gives: the same
    // records and identities
    const std::string rebuilt = s.text(text);
    if (!same_paths(reader.parse_fact(rebuilt), s.paths)) std::abort();
  });
}
