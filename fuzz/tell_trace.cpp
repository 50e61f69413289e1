// Tells any text as the tell target does, with the knowledge base's log at trace level: every
// stored fact and indexed rule is recorded, so the renderings of rules and of the input they
// show are run too. The records are formatted as the programs format them, into a buffer
// that each input empties.
#include <spdlog/sinks/ostream_sink.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>

#include "fuzz/harness.h"
#include "fuzz/tell.h"
#include "taxoprobe/src/logging.h"

namespace {

std::ostringstream& records() {
  static std::ostringstream* const buffer = [] {
    auto* made = new std::ostringstream;
    spdlog::logger& log = taxoprobe::kb_logger();
    log.sinks().assign({std::make_shared<spdlog::sinks::ostream_sink_st>(*made)});
    log.set_pattern("[%l] %n: %v");
    log.set_level(spdlog::level::trace);
    return made;
  }();
  return *buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ostringstream& log = records();
  log.str({});
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    corrax::fuzz::tell(text, taxoprobe::knowledge_log());
  });
}
