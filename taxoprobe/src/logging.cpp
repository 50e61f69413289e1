// Setting up the knowledge base's logger from SPDLOG_LEVEL.
#include "taxoprobe/src/logging.h"

#include <fmt/format.h>
#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "corrax/src/util/visible.h"

namespace taxoprobe {
namespace {

// spdlog reads no filter longer than this and drops it whole
constexpr std::size_t longest_filter = 512;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \n\r\t";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

// Whether spdlog reads `text` (a filter's value, after any "name=") as a level: a level
// name in any case, or "warn" or "err".
bool is_level(std::string_view text) {
  std::string name(trimmed(text));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return spdlog::level::from_str(name) != spdlog::level::off || name == "off";
}

// What spdlog passes over in `filter` without a word, for a warning; empty when it reads
// all of it.
std::string ignored_in(std::string_view filter) {
  if (filter.size() > longest_filter) {
    return fmt::format("SPDLOG_LEVEL is longer than {} characters, ignored", longest_filter);
  }
  std::string ignored;
  while (!filter.empty()) {
    const std::size_t comma = filter.find(',');
    const std::string_view part = filter.substr(0, comma);
    filter = comma == std::string_view::npos ? std::string_view() : filter.substr(comma + 1);
    const std::size_t equals = part.find('=');
    if (part.empty() ||
        is_level(equals == std::string_view::npos ? part : part.substr(equals + 1))) {
      continue;
    }
    // the environment is input like any other: its control characters must not reach the
    // terminal raw
    ignored += fmt::format("{}{}", ignored.empty() ? "" : ", ", corrax::visible_quote(part));
  }
  if (ignored.empty()) return ignored;
  return fmt::format(
      "SPDLOG_LEVEL names no level in {}, ignored (levels: trace, debug, info, warning, error, "
      "critical, off)",
      ignored);
}

}  // namespace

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

std::function<void(std::string_view)> fact_log() {
  spdlog::logger& log = kb_logger();
  if (!log.should_log(spdlog::level::info)) return {};
  return [&log](std::string_view fact) { log.info("ADDING FACT: {}", fact); };
}

std::function<void(std::string_view)> rule_log() {
  spdlog::logger& log = kb_logger();
  if (!log.should_log(spdlog::level::trace)) return {};
  return [&log](std::string_view rule) { log.trace("ADDING RULE {}", rule); };
}

corrax::KnowledgeEvents knowledge_log() {
  corrax::KnowledgeEvents events;
  events.on_fact = fact_log();
  if (auto log_rule = rule_log()) {
    events.on_rule = [log_rule = std::move(log_rule)](const corrax::CXRule& rule) {
      log_rule(corrax::display_form(rule));
    };
  }
  return events;
}

void init_logging(std::string_view program) {
  spdlog::logger& logger = kb_logger();
  // the filter only names what it enables; everything else stays off
  logger.set_level(spdlog::level::off);
  spdlog::cfg::load_env_levels();
  const char* filter = std::getenv("SPDLOG_LEVEL");
  if (filter == nullptr) return;
  const std::string ignored = ignored_in(filter);
  if (ignored.empty()) return;
  // a warning that cannot be written is no reason to stop: fputs does not throw
  std::fputs(fmt::format("{}: {}\n", program, ignored).c_str(), stderr);
}

}  // namespace taxoprobe
