// Tests of the benchmark driver: options, generated sentences, batches and their lines.
#include "taxoprobe/src/driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "corrax/src/util/numtext.h"
#include "taxoprobe/src/options.h"
#include "taxoprobe/tests/run_program.h"

namespace taxoprobe {
namespace {

using std::chrono::nanoseconds;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::StartsWith;

// A clock that stands still until the fake knowledge base spends time telling.
struct FakeClock {
  using duration = nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<FakeClock>;
  static constexpr bool is_steady = true;
  static time_point now() { return time_point(elapsed); }
  static inline duration elapsed{};
};

bool is_rule(std::string_view text) { return text.find("->") != std::string_view::npos; }

// The iteration counter of a generated text: the digits after its first "IS" or "ISA".
std::uint64_t counter_of(std::string_view text) {
  std::size_t i = text.find("IS") + 2;
  if (text[i] == 'A') ++i;
  std::uint64_t n = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i)
    n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
  return n;
}

// A knowledge base that records every told text and advances the fake clock by `cost`.
struct RecordingGen {
  struct KB {
    void tell(std::string_view text) {
      told.emplace_back(text);
      FakeClock::elapsed += cost(text);
    }
  };
  static KB gen_kb() {
    ++made;
    return {};
  }
  static inline std::vector<std::string> told;
  static inline int made = 0;
  static inline std::function<nanoseconds(std::string_view)> cost;
};
static_assert(corrax::KBGen<RecordingGen>);

class BenchmarkTest : public testing::Test {
 protected:
  void SetUp() override {
    RecordingGen::told.clear();
    RecordingGen::made = 0;
    // rules 1.25 us and facts 0.7 us: the fractions show whether durations are rounded down
    RecordingGen::cost = [](std::string_view text) {
      return nanoseconds(is_rule(text) ? 1250 : 700);
    };
    FakeClock::elapsed = nanoseconds(0);
  }

  // What the benchmark prints, run against the recording knowledge base and the fake clock.
  static std::string run(const Opt& opt) {
    std::FILE* out = std::tmpfile();
    Output printed(fileno(out), nullptr);
    run_benchmark<RecordingGen, FakeClock>(opt, printed);
    return read_all(out);
  }

  static std::string read_all(std::FILE* out) {
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);
    return text;
  }

  // Every text that iterations with these counter values tell, in order.
  static std::vector<std::string> texts_of(const std::vector<std::uint64_t>& counters,
                                           std::uint64_t facts) {
    TextGen gen;
    std::vector<std::string> texts;
    for (const std::uint64_t n : counters) {
      texts.emplace_back(gen.inheritance_rule(n));
      texts.emplace_back(gen.transitivity_rule(n));
      for (std::size_t k = 1; k <= 4; ++k) texts.emplace_back(gen.class_fact(k, n));
      for (std::uint64_t j = 0; j < facts; ++j) texts.emplace_back(gen.member_fact(j, n));
    }
    return texts;
  }
};

TEST_F(BenchmarkTest, TellsTheSentencesOfAnIterationInOrder) {
  run({.facts = 3, .rules = 7, .samples = 0, .report = 1});
  ASSERT_EQ(RecordingGen::told.size(), 7u * 9u);
  const std::vector<std::string> seventh(RecordingGen::told.begin() + 6 * 9,
                                         RecordingGen::told.end());
  EXPECT_THAT(
      seventh,
      ElementsAre("<X0> ISA7 <X1> -> <X1> IS7 <X2> -> <X0> ISA7 <X2> ◊",
                  "<X0> IS7 <X1> -> <X1> IS7 <X2> -> <X0> IS7 <X2> ◊", "animal IS7 thing ◊",
                  "mammal IS7 animal ◊", "primate IS7 mammal ◊", "human IS7 primate ◊",
                  "thing07 ISA7 thing ◊", "animal17 ISA7 animal ◊", "mammal27 ISA7 mammal ◊"));
  // the terminator is U+25CA in UTF-8, after one blank
  EXPECT_EQ(seventh[8], "mammal27 ISA7 mammal \xE2\x97\x8A");
}

TEST(ReadSize, ReadsDigitsWithAUnitOfPowersOf1024) {
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {{"0", 0},
               {"65536", 65536},
               {"512M", std::uint64_t{512} << 20},
               {"4G", std::uint64_t{4} << 30},
               {"1K", 1024},
               {"17179869183G", std::uint64_t{17179869183} << 30},
               {"17179869184G", std::nullopt},
               {"M", std::nullopt},
               {"4g", std::nullopt},
               {"4 G", std::nullopt},
               {"4GB", std::nullopt},
               {"-1", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(read_size(c.text), c.bytes) << c.text;
}

TEST(TextGen, MemberFactsCycleThroughTheClassNames) {
  const struct {
    std::uint64_t j, n;
    std::string_view text;
  } cases[] = {
      {0, 1, "thing01 ISA1 thing ◊"},
      {3, 1, "primate31 ISA1 primate ◊"},
      {4, 21, "human421 ISA21 human ◊"},
      {5, 21, "thing521 ISA21 thing ◊"},
      {12, 100, "mammal12100 ISA100 mammal ◊"},
      {0, 18446744073709551615u, "thing018446744073709551615 ISA18446744073709551615 thing ◊"},
  };
  TextGen gen;
  for (const auto& c : cases) EXPECT_EQ(gen.member_fact(c.j, c.n), c.text) << c.j << " " << c.n;
}

TEST(TextGen, EveryTextAsWrittenOutForEachCounter) {
  // the counter goes back too, and each text follows a text of another counter
  const std::uint64_t counters[] = {7, 0, 10, 9, 18446744073709551615u, 7, 123456789};
  const std::string_view names[] = {"thing", "animal", "mammal", "primate", "human"};
  TextGen gen;
  for (const std::uint64_t n : counters) {
    EXPECT_EQ(gen.inheritance_rule(n),
              fmt::format("<X0> ISA{0} <X1> -> <X1> IS{0} <X2> -> <X0> ISA{0} <X2> ◊", n));
    EXPECT_EQ(gen.transitivity_rule(n),
              fmt::format("<X0> IS{0} <X1> -> <X1> IS{0} <X2> -> <X0> IS{0} <X2> ◊", n));
    for (std::size_t k = 1; k <= 4; ++k) {
      EXPECT_EQ(gen.class_fact(k, n), fmt::format("{} IS{} {} ◊", names[k], n, names[k - 1]));
    }
    for (const std::uint64_t j : {0u, 4u, 9u, 10u, 99999u}) {
      EXPECT_EQ(gen.member_fact(j, n), fmt::format("{0}{1}{2} ISA{2} {0} ◊", names[j % 5], j, n));
      EXPECT_EQ(gen.member_fact(j, n + 1),
                fmt::format("{0}{1}{2} ISA{2} {0} ◊", names[j % 5], j, n + 1));
    }
  }
}

TEST_F(BenchmarkTest, CounterRisesOnceForEveryPlainAndTimedIteration) {
  // plain 1, batch 2..21, plain 22, plain 23, then the last plain iteration's batch 24..43
  const std::string out = run({.facts = 2, .rules = 3, .samples = 1, .report = 2});
  std::vector<std::uint64_t> counters = {1};
  for (std::uint64_t n = 2; n <= 21; ++n) counters.push_back(n);
  counters.push_back(22);
  counters.push_back(23);
  for (std::uint64_t n = 24; n <= 43; ++n) counters.push_back(n);
  EXPECT_EQ(RecordingGen::told, texts_of(counters, 2));
  EXPECT_THAT(testing_run::lines(out),
              ElementsAre(StartsWith("42 "), StartsWith("86 "), StartsWith("total time: ")));
  EXPECT_EQ(RecordingGen::made, 1);
}

TEST_F(BenchmarkTest, BatchesFollowTheFirstTheLastAndEveryMultipleOfReport) {
  const struct {
    std::uint64_t rules, samples, report, batch_lines;
  } cases[] = {
      {5, 2, 1, 10},  // after every plain iteration
      {5, 2, 10, 4},  // report beyond rules: the first and the last only
      {1, 3, 10, 3},  // one plain iteration: one batch
      {7, 1, 3, 3},   // i = 0, 3, 6 (the last)
      {8, 1, 3, 4},   // i = 0, 3, 6, 7
      {5, 0, 1, 0},   // no samples, no batches
      {0, 3, 1, 0},   // nothing told at all
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string out =
        run({.facts = 1, .rules = c.rules, .samples = c.samples, .report = c.report});
    const std::vector<std::string> lines = testing_run::lines(out);
    const std::string where = ::testing::PrintToString(c.rules) + " rules, " +
                              ::testing::PrintToString(c.samples) + " samples, report " +
                              ::testing::PrintToString(c.report);
    ASSERT_EQ(lines.size(), c.batch_lines + 1) << where;
    EXPECT_THAT(lines.back(), StartsWith("total time: ")) << where;
    EXPECT_EQ(RecordingGen::told.size(), (c.rules + 20 * c.batch_lines) * 7) << where;
    EXPECT_EQ(RecordingGen::made, 1) << where;
  }
}

TEST_F(BenchmarkTest, BatchLineGivesCountsAndMeanMillisecondsInWholeMicroseconds) {
  // n = 21 after one plain and 20 timed iterations: 42 rules and 84 facts told.
  // Rule interval 2.5 us counts as 2, over 2 rules: 0.001 ms; fact interval 2.8 us counts
  // as 2, over 4 facts: 0.0005 ms. 21 iterations of 5.3 us: 111 us in all.
  EXPECT_EQ(run({.facts = 0, .rules = 1, .samples = 1, .report = 1}),
            "42 0.001 84 0.0005\n"
            "total time: 0.000111\n");
}

TEST_F(BenchmarkTest, BatchLineAveragesTheTwentyIterations) {
  // rules of even iterations take 1 us, of odd ones 3 us: intervals of 2 and 6 us, mean 4;
  // five facts of 4 us: 20 us over 5 facts each time
  RecordingGen::cost = [](std::string_view text) {
    if (!is_rule(text)) return nanoseconds(4000);
    return nanoseconds(counter_of(text) % 2 == 0 ? 1000 : 3000);
  };
  const std::vector<std::string> lines =
      testing_run::lines(run({.facts = 1, .rules = 1, .samples = 2, .report = 1}));
  EXPECT_THAT(lines,
              ElementsAre("42 0.002 105 0.004", "82 0.002 205 0.004", StartsWith("total time: ")));
}

TEST(Benchmark, RunsOnTheSteadyClockAndPrintsNumbers) {
  RecordingGen::cost = [](std::string_view) { return nanoseconds(0); };
  std::FILE* out = std::tmpfile();
  Output printed(fileno(out), nullptr);
  run_benchmark<RecordingGen>({.facts = 2, .rules = 2, .samples = 2, .report = 1}, printed);
  std::rewind(out);
  char line[256];
  int batch_lines = 0;
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::istringstream fields(line);
    std::string a, b, c, d;
    if (std::string_view(line).starts_with("total time: ")) {
      fields >> a >> b >> c;
      const auto total = corrax::read_number(c);
      ASSERT_TRUE(total.has_value()) << line;
      EXPECT_GE(*total, 0.0);
      continue;
    }
    ++batch_lines;
    fields >> a >> b >> c >> d;
    EXPECT_TRUE(fields.eof() || (fields >> std::ws).eof()) << line;
    for (const std::string* time : {&b, &d}) {
      const auto value = corrax::read_number(*time);
      ASSERT_TRUE(value.has_value()) << line;
      EXPECT_GE(*value, 0.0) << line;
      EXPECT_EQ(time->find('e'), std::string::npos) << line;
    }
  }
  std::fclose(out);
  EXPECT_EQ(batch_lines, 4);
}

// The options of a command line given without the program name.
Opt parse(std::vector<const char*> args) {
  args.insert(args.begin(), "taxoprobe");
  return parse_options(static_cast<int>(args.size()), args.data());
}

TEST(ParseOptions, ReadsEachOptionByItsNames) {
  const struct {
    std::vector<const char*> args;
    Opt want;
  } cases[] = {
      {{"-f", "3", "-r", "7", "-s", "2", "--report", "5"}, {3, 7, 2, 5}},
      {{"--report", "5", "--samples", "2", "--rules", "7", "--facts", "3"}, {3, 7, 2, 5}},
      {{"--facts=0", "--rules=1", "-s", "18446744073709551615", "--report", "1"},
       {0, 1, 18446744073709551615u, 1}},
      // decimal, also with leading zeros: 010 is ten, not eight
      {{"-f", "010", "-r", "007", "-s", "0", "--report", "08"}, {10, 7, 0, 8}},
  };
  for (const auto& c : cases) {
    const Opt got = parse(c.args);
    EXPECT_EQ(got.facts, c.want.facts);
    EXPECT_EQ(got.rules, c.want.rules);
    EXPECT_EQ(got.samples, c.want.samples);
    EXPECT_EQ(got.report, c.want.report);
  }
}

TEST(ParseOptionsDeathTest, RejectsBadCommandLinesBeforeAnythingRuns) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"-f", "1", "-r", "1", "-s", "1"}, "--report is required"},
      {{"-f", "-1", "-r", "1", "-s", "1", "--report", "1"},
       "--facts: \"-1\" is not an unsigned 64-bit decimal number: only the digits"},
      {{"-f", "1", "-r", "1x", "-s", "1", "--report", "1"}, "--rules: \"1x\" is not an"},
      {{"-f", "1", "-r", "1", "-s", "18446744073709551616", "--report", "1"},
       "--samples: \"18446744073709551616\" .*too large for 64 bits"},
      {{"-f", "+1", "-r", "1", "-s", "1", "--report", "1"}, "--facts: \"\\+1\" is not an"},
      {{"-f", " 1", "-r", "1", "-s", "1", "--report", "1"}, "--facts: \" 1\" is not an"},
      {{"-f", "0x10", "-r", "1", "-s", "1", "--report", "1"}, "--facts: \"0x10\" is not an"},
      {{"-f", "1.5", "-r", "1", "-s", "1", "--report", "1"}, "--facts: \"1.5\" is not an"},
      {{"-f", "", "-r", "1", "-s", "1", "--report", "1"}, "--facts: \"\" .*empty value"},
      {{"-f", "1", "-r", "1", "-s", "1", "--report", "0"}, "--report: must be at least 1"},
      {{"-f", "1", "-r", "1", "-r", "2", "-s", "1", "--report", "1"}, "--rules: At Most 1"},
      {{"-f", "1", "-r", "1", "-s", "1", "--report", "1", "--bogus"}, "not expected: --bogus"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(parse(c.args), testing::ExitedWithCode(1), c.message) << c.message;
  }
}

TEST(ParseOptionsDeathTest, AnswersHelpAndVersionWithSuccess) {
  // the parser prints these on standard output; the death test sees standard error
  const auto to_stderr = [](std::vector<const char*> args) {
    std::cout.rdbuf(std::cerr.rdbuf());
    parse(std::move(args));
  };
  EXPECT_EXIT(to_stderr({"--help"}), testing::ExitedWithCode(0),
              "Benchmarking corrax\\..*taxoprobe.*-f,--facts.*number of facts.*-r,--rules.*"
              "number of rules.*-s,--samples.*number of samples per batch.*--report.*"
              "take batch of samples every so many rules");
  EXPECT_EXIT(to_stderr({"--version"}), testing::ExitedWithCode(0), "0\\.1\\.0");
  EXPECT_EXIT(to_stderr({"-V"}), testing::ExitedWithCode(0), "0\\.1\\.0");
}

}  // namespace
}  // namespace taxoprobe
