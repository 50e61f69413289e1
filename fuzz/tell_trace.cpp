// Tells any text as the tell target does, with the knowledge base's log at trace level: every
// stored fact and indexed rule is recorded, so the renderings of rules and of the input they
// show are run too. The records are formatted as the programs format them and then only
// counted: an input that sets off many long records costs the time to make them, not the
// memory to keep them.
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/harness.h"
#include "fuzz/tell.h"
#include "taxoprobe/src/logging.h"

namespace {

// Formats each record and counts its bytes.
class CountingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  std::size_t bytes = 0;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    bytes += formatted.size();
  }
  void flush_() override {}
};

CountingSink& records() {
  static CountingSink* const sink = [] {
    auto made = std::make_shared<CountingSink>();
    spdlog::logger& log = taxoprobe::kb_logger();
    log.sinks().assign({made});
    log.set_pattern("[%l] %n: %v");
    log.set_level(spdlog::level::trace);
    return made.get();
  }();
  return *sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records().bytes = 0;
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    corrax::fuzz::tell(text, taxoprobe::knowledge_log());
  });
}
