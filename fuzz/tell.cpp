// Tells any text to a knowledge base of its own: the knowledge grammar, the fact reader, the
// inference loop with its trees, conditions and output sections.
//
// Texts with a transforms section are passed over: transforms compute new values, so a rule
// such as "<X0> IS1 a {={ <X1> n= <X0> + 1 }=} -> <X1> IS1 a" derives facts without end,
// which is that knowledge told, not a hang. The transforms have targets of their own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corrax/src/lexicon.h"
#include "fuzz/harness.h"
#include "taxoprobe/src/cxparser.h"
#include "taxoprobe/src/kb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    if (text.find("{={") != std::string_view::npos) return;
    // Not IsaGen::gen_kb, whose lexicons and readers live until the process ends: here they
    // go with the input, so memory stays flat and whatever is lost shows as a leak.
    corrax::Lexicon lexicon;
    taxoprobe::CXParser reader(lexicon);
    taxoprobe::KB kb(reader);
    kb.tell(text);
  });
}
