// Tests of the stops for output and log records that cannot be written: their messages and
// status. The programs' end-to-end tests show when each comes.
#include "taxoprobe/src/stops.h"

#include <gtest/gtest.h>

#include <cerrno>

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

}  // namespace
}  // namespace taxoprobe
