// End-to-end tests of the built taxoprobe program: what it prints, logs and exits with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "taxoprobe/tests/run_program.h"

namespace taxoprobe {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAreArray;
using testing_run::lines;
using testing_run::run;
using testing_run::stored_count;

// Runs the built program through shell command lines and compares its exit status, standard output
// and standard error with what each situation calls for. Environment settings, redirections,
// limits and signals are part of the command string, so the shell applies them before or around
// the program. Results go to standard output, as batch lines followed by a total time, while log
// records, warnings and stop messages go to standard error. Regular expressions stand in for the
// times, which differ from run to run, and must match the whole text, so a surplus line fails too.
const std::string program = TAXOPROBE_BIN;

// Lines that are batch lines: four fields, counts and times.
std::vector<std::string> batch_lines(const std::string& out) {
  std::vector<std::string> batches;
  for (const std::string& line : lines(out)) {
    // Searching backwards from position 0 can only match at the start of the line, so this is a
    // prefix test. Any other line counts as a batch, so stray output shows up as a wrong count.
    if (line.rfind("total time: ", 0) != 0) batches.push_back(line);
  }
  return batches;
}

// The 25 facts are 10 IS1 pairs among five names (4+3+2+1) and 15 ISA1 facts, where each deeper
// individual gains one more (1+2+3+4+5). The log at info level is what reveals them, since
// standard output carries only times and counts.
TEST(TaxoprobeProgram, OnePlainIterationStoresTwentyFiveFacts) {
  const auto ran =
      run("SPDLOG_LEVEL=info " + program + " --facts 5 --rules 1 --samples 0 --report 1");
  ASSERT_EQ(ran.status, 0) << ran.err;
  std::vector<std::string> added;
  for (const std::string& line : lines(ran.err)) {
    const auto at = line.find("ADDING FACT: ");
    // 13 is the length of "ADDING FACT: ", so what is kept is the fact's text alone.
    if (at != std::string::npos) added.push_back(line.substr(at + 13));
  }
  const std::vector<std::string> want = {
      "animal IS1 thing",      "mammal IS1 animal",      "primate IS1 mammal",
      "human IS1 primate",     "human IS1 mammal",       "human IS1 animal",
      "human IS1 thing",       "primate IS1 animal",     "primate IS1 thing",
      "mammal IS1 thing",      "thing01 ISA1 thing",     "animal11 ISA1 animal",
      "animal11 ISA1 thing",   "mammal21 ISA1 mammal",   "mammal21 ISA1 animal",
      "mammal21 ISA1 thing",   "primate31 ISA1 primate", "primate31 ISA1 mammal",
      "primate31 ISA1 animal", "primate31 ISA1 thing",   "human41 ISA1 human",
      "human41 ISA1 primate",  "human41 ISA1 mammal",    "human41 ISA1 animal",
      "human41 ISA1 thing"};
  // Order is left free, but the match is one to one, so a fact logged twice fails as surely as a
  // missing one.
  EXPECT_THAT(added, UnorderedElementsAreArray(want));
  EXPECT_THAT(ran.out, MatchesRegex("total time: [0-9.]+\n"));
}

TEST(TaxoprobeProgram, BatchLinesFollowTheReportSetting) {
  const struct {
    std::string options;
    std::size_t batches;
  } cases[] = {
      {"-f 1 -r 3 -s 2 --report 1", 6},   // a batch after every plain iteration
      {"-f 1 -r 3 -s 1 --report 10", 2},  // after the first and the last only
      {"-f 1 -r 1 -s 3 --report 10", 3},  // one batch when there is one iteration
      {"-f 1 -r 4 -s 0 --report 1", 0},   // no samples, no batches
      {"-f 1 -r 0 -s 3 --report 1", 0},   // nothing told at all
  };
  for (const auto& c : cases) {
    const auto ran = run(program + " " + c.options);
    // An assertion here ends the whole test, so the last line is looked at only after a run that
    // succeeded.
    ASSERT_EQ(ran.status, 0) << c.options << ran.err;
    EXPECT_EQ(batch_lines(ran.out).size(), c.batches) << c.options;
    EXPECT_THAT(lines(ran.out).back(), MatchesRegex("total time: [0-9.]+")) << c.options;
  }
}

TEST(TaxoprobeProgram, BatchLineCountsRulesAndFactsTold) {
  const auto ran = run(program + " -r 1 -s 1 -f 0 --report 1");
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<std::string> batches = batch_lines(ran.out);
  // Must hold before `batches[0]` is read below.
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_THAT(batches[0], MatchesRegex("42 [0-9.]+ 84 [0-9.]+"));
  EXPECT_TRUE(ran.err.empty()) << "nothing is logged without SPDLOG_LEVEL: " << ran.err;
}

TEST(TaxoprobeProgram, TraceLevelLogsEveryIndexedRule) {
  // The filter names one logger with its level. Trace also lets the less detailed records through,
  // which is why the stored facts are expected beside the rules.
  const auto ran =
      run("SPDLOG_LEVEL=taxoprobe::kb=trace " + program + " -f 0 -r 1 -s 0 --report 1");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_THAT(ran.err, HasSubstr("ADDING RULE rule\n\n<X0> ISA1 <X1>\n"));
  EXPECT_THAT(ran.err, HasSubstr("ADDING FACT: animal IS1 thing"));
}

TEST(TaxoprobeProgram, BatchLinesGoOutAsTheyAreCompleteAndOutliveAnInterrupt) {
  // the first batch follows the first plain iteration; the next would come after a billion
  const auto ran = run("timeout --preserve-status -s INT 1 " + program +
                       " -f 0 -r 1000000000 -s 1 --report 1000000000");
  EXPECT_EQ(ran.status, 130);
  // The whole output is the first batch line, with no total time, so the line must have been
  // written out before the interrupt came.
  EXPECT_THAT(ran.out, MatchesRegex("42 [0-9.]+ 84 [0-9.]+\n"));
  EXPECT_THAT(ran.err,
              MatchesRegex("taxoprobe: interrupted after " + stored_count + " stored facts\n"));
}

TEST(TaxoprobeProgram, StopsWithFailureWhenStandardOutputRefusesTheLines) {
  const struct {
    std::string redirection;
    std::string err;
  } cases[] = {
      {">/dev/full", "taxoprobe: cannot write standard output: No space left on device\n"},
      {">&-", "taxoprobe: cannot write standard output: Bad file descriptor\n"},
      {">/dev/full 2>/dev/full", ""},  // the message is lost, the failure is not
  };
  for (const auto& c : cases) {
    // The parentheses tie the redirection to the program itself, inside a subshell.
    const auto ran = run("(" + program + " -f 1 -r 3 -s 1 --report 1 " + c.redirection + ")");
    EXPECT_EQ(ran.status, 1) << c.redirection;
    EXPECT_EQ(ran.err, c.err) << c.redirection;
  }
}

TEST(TaxoprobeProgram, HelpAndVersionThatStandardOutputRefusesAreAFailure) {
  for (const char* option : {"--help", "--version"}) {
    // The same option with a working output must succeed, so the failures below come from the
    // refused output alone.
    EXPECT_EQ(run(program + " " + option).status, 0) << option;
    const auto full = run(program + " " + option + " >/dev/full");
    EXPECT_EQ(full.status, 1) << option;
    EXPECT_EQ(full.err, "taxoprobe: cannot write standard output: No space left on device\n")
        << option;
    EXPECT_EQ(run("(" + program + " " + option + " >&-)").status, 1) << option;
  }
}

TEST(TaxoprobeProgram, RunningOutOfMemoryIsAClearStop) {
  if (testing_run::sanitized) GTEST_SKIP() << "no sanitizer starts under a lowered limit";
  // the first batch line comes at once; the run then grows until 300 MB of address space
  // are gone
  const auto ran = run("(ulimit -v 300000; " + program +
                       " --facts 10 --rules 4000000 --samples 1 --report 1000000)");
  EXPECT_EQ(ran.status, 1);
  // Compared with the run without `--facts`, whose line reads 42 and 84, ten facts raise the third
  // field by 210, or 21 for each, and leave the first unchanged.
  EXPECT_THAT(ran.out, MatchesRegex("42 [0-9.]+ 294 [0-9.]+\n"));
  EXPECT_THAT(ran.err,
              MatchesRegex("taxoprobe: out of memory after " + stored_count + " stored facts\n"));
}

TEST(TaxoprobeProgram, WarnsOfLogFilterPartsItPassesOverAndKeepsTheOthers) {
  const std::string levels = "(levels: trace, debug, info, warning, error, critical, off)";
  const struct {
    std::string filter;
    std::string warning;
    bool logs;  // whether the stored facts are logged at info
  } cases[] = {
      {"verbose", "taxoprobe: SPDLOG_LEVEL names no level in \"verbose\", ignored " + levels,
       false},
      {"info,verbose", "taxoprobe: SPDLOG_LEVEL names no level in \"verbose\", ignored " + levels,
       true},
      {"taxoprobe::kbb=info",
       "taxoprobe: SPDLOG_LEVEL names no logger in \"taxoprobe::kbb=info\", ignored (loggers: "
       "taxoprobe::kb)",
       false},
  };
  const std::string run_one = " " + program + " -f 0 -r 1 -s 0 --report 1";
  // This run with a valid filter is the reference: the cases below must log exactly the same text
  // after their warning, so the records have to be identical between runs.
  const std::string info_log = run("SPDLOG_LEVEL=info" + run_one).err;
  // Guards the comparison, because an empty reference would let a filter that logs nothing pass as
  // one that logs.
  ASSERT_THAT(info_log, HasSubstr("[info] taxoprobe::kb: ADDING FACT: animal IS1 thing\n"));
  for (const auto& c : cases) {
    const auto ran = run("SPDLOG_LEVEL=" + c.filter + run_one);
    EXPECT_EQ(ran.status, 0) << c.filter;
    EXPECT_EQ(ran.err, c.warning + "\n" + (c.logs ? info_log : "")) << c.filter;
    EXPECT_THAT(ran.out, MatchesRegex("total time: [0-9.]+\n")) << c.filter;
  }
}

TEST(TaxoprobeProgram, RejectsBadCommandLinesBeforeRunning) {
  // Only a failing status, an empty standard output and some message are required here; the next
  // test pins the wording. 18446744073709551616 is 2 to the 64th, one more than the largest value
  // that fits.
  const char* bad[] = {
      "-f 1 -r 1 -s 1",                                // --report missing
      "-f -1 -r 1 -s 1 --report 1",                    // negative
      "-f 1x -r 1 -s 1 --report 1",                    // not a number
      "-f 18446744073709551616 -r 1 -s 1 --report 1",  // past 64 bits
      "-f 1 -r 1 -s 1 --report 0",                     // batches would divide by zero
      "-f 1 -r 1 -s 1 --report 1 --frobnicate 2",      // unknown option
  };
  for (const char* options : bad) {
    const auto ran = run(program + " " + options);
    EXPECT_NE(ran.status, 0) << options;
    EXPECT_EQ(ran.out, "") << options;
    EXPECT_FALSE(ran.err.empty()) << options;
  }
}

TEST(TaxoprobeProgram, NamesWhatIsWrongWithACommandLineShowingItsValuesSafely) {
  const std::string more = "\nRun with --help for more information.\n";
  const std::string digits =
      " is not an unsigned 64-bit decimal number: only the digits 0 to 9 "
      "may be written" +
      more;
  // Single quotes carry the raw control bytes through the shell. Each is expected as the symbol at
  // 0x2400 plus its code, so 0x1b becomes U+241B and 0x07 becomes U+2407, while the byte 0xff,
  // which is not valid UTF-8, is spelled `\x{ff}`. Messages use the long option name even when the
  // short one was given, as `-s` shows.
  const struct {
    std::string options;  // shell words
    std::string err;
  } cases[] = {
      // a misspelt option, not the option it was meant for
      {"--fact 1", "The following arguments were not expected: --fact 1" + more},
      {"-f 1 -r 1 -s 1 --report 1 --fact=1",
       "The following argument was not expected: --fact=1" + more},
      {"-f 1 -r 1 -s 1 --report 1 a b", "The following arguments were not expected: a b" + more},
      {"-f 1 -r 1 -s 1", "--report is required" + more},
      // control characters of the values as visible symbols
      {"--facts '\x1b[31mx\x07' -r 1 -s 1 --report 1", "--facts: \"\u241b[31mx\u2407\"" + digits},
      {"-f 1 -r 1 -s 1 --report 1 '\x1b]0;t\x07'",
       "The following argument was not expected: \u241b]0;t\u2407" + more},
      {"-f 1 -r 1 -s '\xff' --report 1", "--samples: \"\\x{ff}\"" + digits},
  };
  for (const auto& c : cases) {
    const auto ran = run(program + " " + c.options);
    EXPECT_EQ(ran.status, 1) << c.options;
    EXPECT_EQ(ran.out, "") << c.options;
    EXPECT_EQ(ran.err, c.err) << c.options;
  }
}

TEST(TaxoprobeProgram, HelpAndVersion) {
  const auto help = run(program + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Benchmarking corrax."));
  EXPECT_THAT(help.out, HasSubstr("take batch of samples every so many rules"));
  const auto version = run(program + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, HasSubstr("0.1.0"));
}

}  // namespace
}  // namespace taxoprobe
