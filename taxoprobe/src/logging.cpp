#include "taxoprobe/src/logging.h"

#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <memory>
#include <string>

namespace taxoprobe {

spdlog::logger& kb_logger() {
  // registered under its name, so that the filter's "taxoprobe::kb=level" finds it
  static const std::shared_ptr<spdlog::logger> logger = [] {
    std::shared_ptr<spdlog::logger> made = spdlog::stderr_logger_st(std::string(kb_log_target));
    made->set_level(spdlog::level::off);
    made->set_pattern("[%l] %n: %v");
    return made;
  }();
  return *logger;
}

void init_logging() {
  spdlog::logger& logger = kb_logger();
  // the filter only names what it enables; everything else stays off
  logger.set_level(spdlog::level::off);
  spdlog::cfg::load_env_levels();
}

}  // namespace taxoprobe
