// Tests of the logger's set-up from SPDLOG_LEVEL.
#include "taxoprobe/src/logging.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "taxoprobe/src/output.h"

namespace taxoprobe {
namespace {

using spdlog::level::level_enum;

// An argument that counts how often a record formats it.
struct Rendering {
  // Static, so the count outlives each temporary Rendering and runs on until a test sets it back
  // to 0.
  static inline int made = 0;
};

}  // namespace
}  // namespace taxoprobe

// A specialization of an fmt template can't be declared inside taxoprobe, so that namespace is
// closed here and reopened below. The string_view base supplies parse(), which lets a plain "{}"
// accept a Rendering.
template <>
struct fmt::formatter<taxoprobe::Rendering> : fmt::formatter<std::string_view> {
  auto format(const taxoprobe::Rendering&, fmt::format_context& ctx) const {
    ++taxoprobe::Rendering::made;
    return fmt::formatter<std::string_view>::format("<X0> IS1 <X1>", ctx);
  }
};

namespace taxoprobe {
namespace {

// Standard error from now on, for captured_stderr: what is held before goes where it was to go.
void capture_stderr() {
  send_printed();
  testing::internal::CaptureStderr();
}

// What was written to standard error since capture_stderr, the records held sent on first.
std::string captured_stderr() {
  send_printed();
  return testing::internal::GetCapturedStderr();
}

// Sets the logger up again under a new filter. Null removes the variable, while "" leaves it set
// but empty, so both states can be tested. The environment belongs to the whole process, so a
// filter stays in force until the next call.
void init_with(const char* filter) {
  if (filter == nullptr) {
    unsetenv("SPDLOG_LEVEL");
  } else {
    setenv("SPDLOG_LEVEL", filter, 1);
  }
  init_logging("taxoprobe");
}

TEST(KbLogger, TakesItsLevelFromTheFilter) {
  // A part naming the logger wins over a bare level: "error,taxoprobe::kb=debug" gives debug, not
  // error.
  const struct {
    const char* filter;
    level_enum level;
  } cases[] = {
      {nullptr, level_enum::off},
      {"info", level_enum::info},
      {"taxoprobe::kb=trace", level_enum::trace},
      {"trace", level_enum::trace},
      {"other=trace", level_enum::off},  // names another logger only
      {"error,taxoprobe::kb=debug", level_enum::debug},
      {"", level_enum::off},
  };
  // The cases share one process, so each set-up must also replace the level left by the one
  // before: the final "" has to bring debug back to off.
  for (const auto& c : cases) {
    init_with(c.filter);
    EXPECT_EQ(kb_logger().level(), c.level) << (c.filter ? c.filter : "(unset)");
  }
  EXPECT_EQ(kb_logger().name(), kb_log_target);
}

// The warnings for filter parts that name no level or no logger, after the program's name.
std::string no_level_in(const std::string& parts) {
  return "taxoprobe: SPDLOG_LEVEL names no level in " + parts +
         ", ignored (levels: trace, debug, info, warning, error, critical, off)\n";
}
std::string no_logger_in(const std::string& parts) {
  return "taxoprobe: SPDLOG_LEVEL names no logger in " + parts +
         ", ignored (loggers: taxoprobe::kb)\n";
}

TEST(KbLogger, WarnsInOneLineOfFilterPartsThatNameNoLevelOrNoLogger) {
  const std::string too_long = "taxoprobe::kb=trace," + std::string(500, 'x');
  const struct {
    std::string filter;
    std::string warning;
    level_enum level;
  } cases[] = {
      {"verbose", no_level_in("\"verbose\""), level_enum::off},
      {"info,taxoprobe::kb=loud", no_level_in("\"taxoprobe::kb=loud\""), level_enum::info},
      {"loud,taxoprobe::kb=", no_level_in("\"loud\", \"taxoprobe::kb=\""), level_enum::off},
      {"taxoprobe::kb", no_level_in("\"taxoprobe::kb\""), level_enum::off},
      // a bad part after a good one for the same logger leaves the good one in effect
      {"info,verbose", no_level_in("\"verbose\""), level_enum::info},
      {"taxoprobe::kb=debug,taxoprobe::kb=loud", no_level_in("\"taxoprobe::kb=loud\""),
       level_enum::debug},
      {"trace,verbose,taxoprobe::kb=", no_level_in("\"verbose\", \"taxoprobe::kb=\""),
       level_enum::trace},
      // a logger there is not, misspelt or another program's
      {"taxoprobe::kbb=info", no_logger_in("\"taxoprobe::kbb=info\""), level_enum::off},
      {"taxoprobe::kbb=info,warn", no_logger_in("\"taxoprobe::kbb=info\""), level_enum::warn},
      {" other = trace ,taxoprobe::kb=info", no_logger_in("\" other = trace \""), level_enum::info},
      {"loud,taxoprobe::kbb=info,info",
       "taxoprobe: SPDLOG_LEVEL names no level in \"loud\" and no logger in "
       "\"taxoprobe::kbb=info\", ignored (levels: trace, debug, info, warning, error, critical, "
       "off; loggers: taxoprobe::kb)\n",
       level_enum::info},
      // shown as messages show input: no escape sequence reaches the terminal
      {"\x1b]0;pwned\x07,info", no_level_in("\"\u241b]0;pwned\u2407\""), level_enum::info},
      {"loud\xff", no_level_in("\"loud\\x{ff}\""), level_enum::off},
      {too_long, "taxoprobe: SPDLOG_LEVEL is longer than 512 characters, ignored\n",
       level_enum::off},
      // what spdlog reads is taken without a word
      {"WARN", "", level_enum::warn},
      {" taxoprobe::kb = Trace ", "", level_enum::trace},
      {"err,,taxoprobe::kb=off,", "", level_enum::off},
      {"", "", level_enum::off},
  };
  for (const auto& c : cases) {
    capture_stderr();
    init_with(c.filter.c_str());
    EXPECT_EQ(captured_stderr(), c.warning) << c.filter;
    EXPECT_EQ(kb_logger().level(), c.level) << c.filter;
  }
  init_with(nullptr);
}

TEST(KbLogger, BuildsRecordsOnlyWhenEnabledAndWritesThemToStandardError) {
  init_with(nullptr);
  Rendering::made = 0;
  capture_stderr();
  kb_logger().info("ADDING FACT: {}", Rendering{});
  kb_logger().trace("ADDING RULE {}", Rendering{});
  EXPECT_EQ(captured_stderr(), "");
  EXPECT_EQ(Rendering::made, 0);

  init_with("info");
  testing::internal::CaptureStdout();
  capture_stderr();
  kb_logger().info("ADDING FACT: {}", Rendering{});
  kb_logger().trace("ADDING RULE {}", Rendering{});
  const std::string err = captured_stderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(err, testing::HasSubstr("taxoprobe::kb: ADDING FACT: <X0> IS1 <X1>\n"));
  EXPECT_THAT(err, testing::Not(testing::HasSubstr("ADDING RULE")));
  EXPECT_EQ(Rendering::made, 1);

  init_with("taxoprobe::kb=trace");
  capture_stderr();
  kb_logger().trace("ADDING RULE {}", Rendering{});
  EXPECT_THAT(captured_stderr(),
              testing::HasSubstr("[trace] taxoprobe::kb: ADDING RULE <X0> IS1 <X1>\n"));
  EXPECT_EQ(Rendering::made, 2);
  init_with(nullptr);
}

// A fact's record is the same whichever way it is written, and reaches every sink the logger
// has; the level decides, and off writes nothing.
TEST(KbLogger, WritesAFactsRecordAsTheLoggerFormatsIt) {
  const std::string record = "[info] taxoprobe::kb: ADDING FACT: a IS1 b\n";
  const struct {
    const char* filter;
    bool another_sink;
    std::string err;
    std::string other;  // what the other sink receives, in its own form "%v"
  } cases[] = {
      {"info", false, record + record, ""},
      {"info", true, record + record, "ADDING FACT: a IS1 b\nADDING FACT: a IS1 b\n"},
      {"trace", false, record + record, ""},
      {"warning", false, "", ""},
      {"warning", true, "", ""},
      {nullptr, false, "", ""},
  };
  for (const auto& c : cases) {
    init_with(c.filter);
    std::ostringstream other;
    const auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(other);
    sink->set_pattern("%v");
    if (c.another_sink) kb_logger().sinks().push_back(sink);
    capture_stderr();
    log_fact("a IS1 b");
    kb_logger().info("ADDING FACT: {}", "a IS1 b");
    EXPECT_EQ(captured_stderr(), c.err) << (c.filter ? c.filter : "(unset)") << c.another_sink;
    EXPECT_EQ(other.str(), c.other) << (c.filter ? c.filter : "(unset)") << c.another_sink;
    if (c.another_sink) kb_logger().sinks().pop_back();
  }
  init_with(nullptr);
}

// In a death test's child: the log at info level with `on_refused`, standard error pointed at
// `path` (closed for ""), one record; ends with status 0 when that returns.
[[noreturn]] void log_one_record(const char* path, RefusedRecord on_refused) {
  setenv("SPDLOG_LEVEL", "info", 1);
  init_logging("taxoprobe", on_refused);
  if (*path == '\0') {
    ::close(STDERR_FILENO);
  } else {
    ::dup2(::open(path, O_WRONLY), STDERR_FILENO);
  }
  kb_logger().info("ADDING FACT: a IS1 b");
  // the record is written, or refused, when its buffer is sent on
  send_printed();
  std::_Exit(0);
}

// Ends the process with a status that names the reason it is given.
[[noreturn]] void exit_with_reason(int error) {
  std::_Exit(error == ENOSPC ? 2 : error == EBADF ? 3 : 4);
}

// A record that standard error refuses goes to the program's handler with the reason; without
// one it is lost and the program goes on, and a record written reaches no handler.
TEST(KbLoggerDeathTest, HandsARecordThatStandardErrorRefusesToTheProgram) {
  const struct {
    const char* path;
    RefusedRecord on_refused;
    int status;
  } cases[] = {
      {"/dev/full", exit_with_reason, 2}, {"", exit_with_reason, 3},
      {"/dev/full", nullptr, 0},          {"", nullptr, 0},
      {"/dev/null", exit_with_reason, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(log_one_record(c.path, c.on_refused), testing::ExitedWithCode(c.status), "")
        << c.path << (c.on_refused != nullptr ? " with a handler" : "");
  }
}

}  // namespace
}  // namespace taxoprobe
