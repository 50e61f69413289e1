// Reads any text as one taxonomy fact and, when it is one, binds each of its variables to a
// segment of the fact itself and reads the rebuilt text again, as rules do with their
// consequents.
#include <cstddef>
#include <cstdint>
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
    (void)reader.substitute_fact(std::move(paths), std::move(matching));
  });
}
