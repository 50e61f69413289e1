// Checks any text and tells it, and holds the check to what telling finds: a text that the
// check passes without an error must not stop telling as malformed (a sentence the knowledge
// grammar rejects, a fact that does not read as written, a section that does not parse).
// What only evaluation can find (a condition on a word that is not a number, a substituted
// fact that does not read) is no finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corrax/include/corrax/corrax.h"
#include "fuzz/harness.h"
#include "fuzz/tell.h"

namespace {

bool is_malformed(const corrax::Error& error) {
  const std::string& message = error.message();
  return error.kind() == corrax::ErrorKind::knowledge_grammar ||
         message.starts_with("fact pairset") || message.starts_with("These do not seem like");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    corrax::Engine checker;
    for (const corrax::Diagnostic& d : checker.check(text)) {
      if (d.severity == corrax::Diagnostic::Severity::error) return;
    }
    corrax::Options options;
    options.max_facts = corrax::fuzz::fact_budget;
    options.max_steps = corrax::fuzz::step_budget;
    options.max_memory = corrax::fuzz::memory_budget;
    corrax::Engine engine(options);
    try {
      engine.tell(text);
    } catch (const corrax::Error& error) {
      if (is_malformed(error)) __builtin_trap();
    }
  });
}
