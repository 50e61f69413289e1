// Tests of the fatal stop and its handler.
#include "corrax/src/util/fatal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace corrax {
namespace {

using ::testing::ExitedWithCode;

// Carries the message out of fatal as an exception. It owns a copy, so the text outlives whatever
// the string_view pointed at during unwinding.
struct Stopped {
  std::string message;
};
[[noreturn]] void throw_stopped(std::string_view message) { throw Stopped{std::string(message)}; }
void just_return(std::string_view /*message*/) {}

// Installs a handler for one test and puts the previous one back.
class WithHandler {
 public:
  // Installing returns the handler being replaced, so one call both swaps and remembers. The
  // destructor then restores it on every way out of the scope, an exception included.
  explicit WithHandler(FatalHandler handler) : previous_(set_fatal_handler(handler)) {}
  WithHandler(const WithHandler&) = delete;
  WithHandler& operator=(const WithHandler&) = delete;
  ~WithHandler() { set_fatal_handler(previous_); }

 private:
  FatalHandler previous_;
};

TEST(FatalDeathTest, WritesTheMessageAndExitsWithFailure) {
  EXPECT_EXIT(fatal("no empty paths"), ExitedWithCode(1), "^no empty paths\n$");
}

TEST(Fatal, AThrowingHandlerUnwindsWithTheMessage) {
  const WithHandler installed(&throw_stopped);
  try {
    fatal("fact pairset");
    FAIL() << "fatal returned";
  } catch (const Stopped& stop) {
    EXPECT_EQ(stop.message, "fact pairset");
  }
}

TEST(Fatal, InstallingAHandlerReturnsThePreviousOne) {
  const FatalHandler before = set_fatal_handler(&throw_stopped);
  EXPECT_EQ(set_fatal_handler(&just_return), &throw_stopped);
  // Checks the second swap and puts the original handler back in the same call.
  EXPECT_EQ(set_fatal_handler(before), &just_return);
}

TEST(FatalDeathTest, NoHandlerAgainMeansExit) {
  const WithHandler installed(&throw_stopped);
  // The guard saved the earlier handler when it was built, so clearing the handler here does not
  // disturb what it restores.
  set_fatal_handler(nullptr);
  EXPECT_EXIT(fatal("number segment"), ExitedWithCode(1), "^number segment\n$");
}

TEST(FatalDeathTest, AHandlerThatReturnsStillEndsTheProcess) {
  const WithHandler installed(&just_return);
  EXPECT_EXIT(fatal("segment"), ExitedWithCode(1), "^segment\n$");
}

TEST(FatalDeathTest, AtOnceEndsWithTheStatusGiven) {
  EXPECT_EXIT(fatal_at_once("interrupted", 130), ExitedWithCode(130), "^interrupted\n$");
}

// Standard error that refuses every write still lets the process end with failure, whatever
// stood in standard output's buffer having gone out first.
TEST(FatalDeathTest, EndsWithFailureWhenStandardErrorRefusesTheMessage) {
  // /dev/full opens for writing but fails each write with ENOSPC. A failed setup aborts, which
  // ends by signal and so cannot pass for exit code 1.
  const auto full_stderr = [] {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0 || dup2(full, STDERR_FILENO) < 0) std::abort();
  };
  // The comma expression runs wholly in the death test's child, so the parent keeps its standard
  // error. The empty pattern asks nothing of the output, since no message can arrive.
  EXPECT_EXIT((full_stderr(), fatal("fact pairset")), ExitedWithCode(1), "");
  EXPECT_EXIT((close(STDERR_FILENO), fatal("fact pairset")), ExitedWithCode(1), "");
}

std::string a_place() { return "prog: kb.txt:3:1: in the fact \"a\":\n"; }
std::string a_failing_place() { throw std::bad_alloc(); }
// Calls fatal while another fatal stop is building its context; the table expects only this inner
// message, with no "fact pairset" after it.
std::string a_stopping_place() { fatal("nesting too deep"); }

TEST(FatalDeathTest, WritesTheContextBeforeTheMessageLeftAsItIs) {
  const struct {
    FatalContext context;
    const char* err;
  } cases[] = {
      {&a_place, "^prog: kb\\.txt:3:1: in the fact \"a\":\nfact pairset\n$"},
      {nullptr, "^fact pairset\n$"},
      // a context that cannot be built, or stops on its own, is left out
      {&a_failing_place, "^fact pairset\n$"},
      {&a_stopping_place, "^nesting too deep\n$"},
  };
  for (const auto& c : cases) {
    // The context is set in the child process, so no case leaks into the next.
    EXPECT_EXIT(
        {
          set_fatal_context(c.context);
          fatal("fact pairset");
        },
        ExitedWithCode(1), c.err)
        << c.err;
  }
}

TEST(Fatal, InstallingAContextReturnsThePreviousOne) {
  const FatalContext before = set_fatal_context(&a_place);
  EXPECT_EQ(set_fatal_context(&a_failing_place), &a_place);
  EXPECT_EQ(set_fatal_context(before), &a_failing_place);
}

}  // namespace
}  // namespace corrax
