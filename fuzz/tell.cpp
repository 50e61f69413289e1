// Tells any text to a knowledge base of its own, under a budget of stored facts.
#include "fuzz/tell.h"

#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size,
                                 [](std::string_view text) { corrax::fuzz::tell(text); });
}
