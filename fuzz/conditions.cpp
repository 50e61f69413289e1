// Checks any text as a conditions section under a matching of varied bindings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corrax/src/condition.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    corrax::Lexicon lexicon;
    const corrax::Matching matching = corrax::fuzz::sample_matching(lexicon);
    (void)corrax::CParser(lexicon).check_conditions(text, matching);
  });
}
