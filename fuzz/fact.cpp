// Reads any text as one taxonomy fact and, when it is one, binds each of its variables to a
// segment of the fact itself and substitutes, as rules do with their consequents; the
// substituted paths must be what reading the rebuilt text gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "fuzz/harness.h"
#include "taxoprobe/src/cxparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    // A lexicon per input: memory stays flat and a lost segment shows as a leak.
    corrax::Lexicon lexicon;
    taxoprobe::CXParser reader{lexicon};
    corrax::CXPaths paths = reader.parse_fact(text);
    // The next path's value, round the list: names, relations, blanks and other variables.
    corrax::Matching matching;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].value->is_var)
        matching.insert(*paths[i].value, *paths[(i + 1) % paths.size()].value);
    }
    const corrax::Substituted s = reader.substitute_fact(paths, std::move(matching));
    if (!s.substituted) return;
    // however the paths were made, they are what reading the rebuilt text gives: the same
    // records and identities
    const std::string rebuilt = s.text(text);
    const corrax::CXPaths read = reader.parse_fact(rebuilt);
    bool same = read.size() == s.paths.size();
    for (std::size_t i = 0; same && i < read.size(); ++i) {
      const corrax::Segments a = read[i].segments;
      const corrax::Segments b = s.paths[i].segments;
      same = read[i].identity == s.paths[i].identity &&
             std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    if (!same) std::abort();
  });
}
