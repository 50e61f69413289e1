// Setting up the knowledge base's logger from SPDLOG_LEVEL.
#include "taxoprobe/src/logging.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/cfg/helpers.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corrax/src/util/visible.h"
#include "taxoprobe/src/output.h"

namespace taxoprobe {
namespace {

// spdlog reads no filter longer than this, and neither do we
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

// The names of the registered loggers but the default one, sorted, for a warning.
std::string logger_names() {
  std::vector<std::string> names;
  spdlog::apply_all([&names](const std::shared_ptr<spdlog::logger>& logger) {
    if (!logger->name().empty()) names.push_back(logger->name());
  });
  std::sort(names.begin(), names.end());
  return fmt::format("{}", fmt::join(names, ", "));
}

// `filter` sorted into what takes effect and what is passed over.
struct ReadFilter {
  std::string kept;                    // the parts that take effect, joined by commas
  std::vector<std::string> no_level;   // the parts that name no level, quoted
  std::vector<std::string> no_logger;  // the parts that name a logger there is not, quoted
};

ReadFilter read_filter(std::string_view filter) {
  ReadFilter read;
  while (!filter.empty()) {
    const std::size_t comma = filter.find(',');
    const std::string_view part = filter.substr(0, comma);
    filter = comma == std::string_view::npos ? std::string_view() : filter.substr(comma + 1);
    if (part.empty()) continue;
    const std::size_t equals = part.find('=');
    const bool named = equals != std::string_view::npos;
    const std::string_view logger = named ? trimmed(part.substr(0, equals)) : std::string_view();
    // the environment is input like any other: its control characters must not reach the
    // terminal raw
    if (!is_level(named ? part.substr(equals + 1) : part)) {
      read.no_level.push_back(corrax::visible_quote(part));
    } else if (!logger.empty() && spdlog::get(std::string(logger)) == nullptr) {
      read.no_logger.push_back(corrax::visible_quote(part));
    } else {
      // spdlog keeps the last level given for each name, a bad one too, which then sets
      // nothing: only the good parts go on
      if (!read.kept.empty()) read.kept += ',';
      read.kept += part;
    }
  }
  return read;
}

// The warning for what `read` passes over; empty when it passes over nothing.
std::string ignored_in(const ReadFilter& read) {
  constexpr std::string_view levels = "levels: trace, debug, info, warning, error, critical, off";
  const std::string no_level = fmt::format("no level in {}", fmt::join(read.no_level, ", "));
  const std::string no_logger = fmt::format("no logger in {}", fmt::join(read.no_logger, ", "));
  const std::string loggers = "loggers: " + logger_names();
  if (read.no_logger.empty()) {
    if (read.no_level.empty()) return {};
    return fmt::format("SPDLOG_LEVEL names {}, ignored ({})", no_level, levels);
  }
  if (read.no_level.empty()) {
    return fmt::format("SPDLOG_LEVEL names {}, ignored ({})", no_logger, loggers);
  }
  return fmt::format("SPDLOG_LEVEL names {} and {}, ignored ({}; {})", no_level, no_logger, levels,
                     loggers);
}

// The head of a record of the knowledge base's logger at `level`: "[info] taxoprobe::kb: ",
// the pattern "[%l] %n: %v" before its message, put together without reading a pattern.
std::string_view record_head(spdlog::level::level_enum level) {
  static const auto heads = [] {
    std::array<std::string, spdlog::level::n_levels> made;
    for (std::size_t i = 0; i < made.size(); ++i) {
      const auto name = spdlog::level::to_string_view(static_cast<spdlog::level::level_enum>(i));
      made[i] = fmt::format("[{}] {}: ", std::string_view(name.data(), name.size()), kb_log_target);
    }
    return made;
  }();
  return heads[static_cast<std::size_t>(level)];
}

// Hands each record to the standard error buffer, whose refusal handler init_logging sets:
// its head, its message and a line feed.
class StderrSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    standard_error().print(
        {record_head(msg.level), {msg.payload.data(), msg.payload.size()}, "\n"});
  }
  void flush_() override { standard_error().send(); }
};

// The logger's own sink, on which log_fact writes directly while it is the only one.
const std::shared_ptr<StderrSink> own_sink = std::make_shared<StderrSink>();

}  // namespace

spdlog::logger& kb_logger() {
  // registered under its name, so that the filter's "taxoprobe::kb=level" finds it
  static const std::shared_ptr<spdlog::logger> logger = [] {
    auto made = std::make_shared<spdlog::logger>(std::string(kb_log_target), own_sink);
    spdlog::initialize_logger(made);
    made->set_level(spdlog::level::off);
    return made;
  }();
  return *logger;
}

void log_fact(std::string_view fact) {
  spdlog::logger& log = kb_logger();
  if (!log.should_log(spdlog::level::info)) return;
  // a record is made for every stored fact: while the logger writes only to standard error,
  // the record goes there as the sink writes it, without the logger's formatting and
  // dispatch (half its cost)
  const std::vector<spdlog::sink_ptr>& sinks = log.sinks();
  if (sinks.size() == 1 && sinks.front() == own_sink && own_sink->should_log(spdlog::level::info)) {
    standard_error().print({record_head(spdlog::level::info), "ADDING FACT: ", fact, "\n"});
    return;
  }
  log.info("ADDING FACT: {}", fact);
}

std::function<void(std::string_view)> fact_log() {
  if (!kb_logger().should_log(spdlog::level::info)) return {};
  return &log_fact;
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

void init_logging(std::string_view program, RefusedRecord on_refused) {
  standard_error().when_refused(on_refused);
  spdlog::logger& logger = kb_logger();
  // the filter only names what it enables; everything else stays off
  logger.set_level(spdlog::level::off);
  const char* filter = std::getenv("SPDLOG_LEVEL");
  if (filter == nullptr) return;
  std::string warning;
  if (std::strlen(filter) > longest_filter) {
    warning = fmt::format("SPDLOG_LEVEL is longer than {} characters, ignored", longest_filter);
  } else {
    const ReadFilter read = read_filter(filter);
    spdlog::cfg::helpers::load_levels(read.kept);
    warning = ignored_in(read);
  }
  if (warning.empty()) return;
  // a warning that cannot be written is no reason to stop; it is sent on at once, as what
  // the program prints next may be far off
  standard_error().print(fmt::format("{}: {}\n", program, warning), IfLost::pass);
  standard_error().send();
}

}  // namespace taxoprobe
