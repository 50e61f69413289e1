// Tests of the stops for output and log records that cannot be written: their messages and
// status. The programs' end-to-end tests show when each comes.
#include "taxoprobe/src/stops.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

#include "taxoprobe/src/output.h"

namespace taxoprobe {
namespace {

TEST(StopsDeathTest, NameTheStreamAndTheReason) {
  install_stops("taxoprobe-tell");
  EXPECT_EXIT(stop_for_lost_output(ENOSPC), testing::ExitedWithCode(1),
              "^taxoprobe-tell: cannot write standard output: No space left on device\n$");
  EXPECT_EXIT(stop_for_lost_output(EBADF), testing::ExitedWithCode(1),
              "^taxoprobe-tell: cannot write standard output: Bad file descriptor\n$");
  EXPECT_EXIT(stop_for_lost_log(ENOSPC), testing::ExitedWithCode(1),
              "^taxoprobe-tell: cannot write standard error: No space left on device\n$");
  EXPECT_EXIT(stop_for_lost_log(EBADF), testing::ExitedWithCode(1),
              "^taxoprobe-tell: cannot write standard error: Bad file descriptor\n$");
}

// In a death test's child: two lines held in standard error's buffer, then `signal`.
void print_then_raise(int signal) {
  install_stops("taxoprobe-tell");
  standard_error().print("held 1\n");
  standard_error().print("held 2\n");
  std::raise(signal);
}

// A stop by a signal writes what is held before it ends the process: the interrupt before its
// message, SIGTERM before the process ends as that signal ends it.
TEST(StopsDeathTest, WriteWhatWasPrintedBeforeASignalEndsTheProcess) {
  const struct {
    int signal;
    std::function<bool(int)> ended;
    std::string err;
  } cases[] = {
      {SIGINT, testing::ExitedWithCode(130), "^held 1\nheld 2\ntaxoprobe-tell: interrupted\n$"},
      {SIGTERM, testing::KilledBySignal(SIGTERM), "^held 1\nheld 2\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(print_then_raise(c.signal), c.ended, c.err) << c.signal;
  }
}

}  // namespace
}  // namespace taxoprobe
