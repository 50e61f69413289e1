// Applies any text as a transforms section to a matching of varied bindings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corrax/src/transform.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    corrax::Lexicon lexicon;
    corrax::TParser tparser(lexicon);
    (void)tparser.process_transforms(text, corrax::fuzz::sample_matching(lexicon));
  });
}
