// Evaluates any text as the string expression of a "s=" assignment under a matching of
// varied bindings.
#include "corrax/src/transform_str.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    corrax::Lexicon lexicon;
    const corrax::Matching matching = corrax::fuzz::sample_matching(lexicon);
    (void)corrax::TSParser(lexicon).compile(text, matching);
  });
}
