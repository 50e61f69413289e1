// End-to-end tests of the built taxoprobe-tell program: what it prints, logs and exits with
// for the examples, for sources in every order, and for the ways a run can fail.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "taxoprobe/tests/run_program.h"

namespace taxoprobe {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using testing_run::lines;
using testing_run::Ran;
using testing_run::stored_count;

const std::string program = TELL_BIN;
const std::string examples = EXAMPLES_DIR;

// `text` as one word for /bin/sh.
std::string shell_word(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A rule that prints every IS1 fact told after it, and the line it prints for one.
const std::string echo_rule = "<X> IS1 <Y> -> {<{ <X> IS1 <Y> }>} \u25CA";
std::string echoed(const std::string& fact) { return "ADDING FACT: " + fact + "\n"; }

// Runs taxoprobe-tell with `args` (shell words) inside a directory of its own, standard
// input from `input`, with the variable settings `env`.
class TellProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/taxoprobe-tell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + shell_word(dir_)).c_str()); }

  // Writes `content` to `name` in the directory and returns its path.
  std::string file(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  Ran tell(const std::string& args, const std::string& input = "", const std::string& env = "") {
    const std::string in = file(".stdin", input);
    // in a subshell, so that redirections in `args` (2>&1) come after the runner's own
    return testing_run::run("cd " + shell_word(dir_) + " && (" + env + " " + program + " " + args +
                            " <" + shell_word(in) + ")");
  }

  std::string dir_;
};

TEST_F(TellProgram, TellsEachExampleAndPrintsItsOutputSections) {
  const struct {
    std::string example;
    std::string out;
  } cases[] = {
      {"closure.kb",
       "ADDING FACT: rex ISA1 dog\n"
       "ADDING FACT: rex ISA1 mammal\n"
       "ADDING FACT: rex ISA1 animal\n"
       "ADDING FACT: rex ISA1 thing\n"
       "ADDING FACT: tom ISA1 cat\n"
       "ADDING FACT: tom ISA1 mammal\n"
       "ADDING FACT: tom ISA1 animal\n"
       "ADDING FACT: tom ISA1 thing\n"
       "ADDING FACT: tweety ISA1 bird\n"
       "ADDING FACT: tweety ISA1 animal\n"
       "ADDING FACT: tweety ISA1 thing\n"},
      {"conditions.kb",
       "ADDING FACT: rex ISA2 old\n"
       "ADDING FACT: tom ISA2 young\n"
       "ADDING FACT: tom ISA3 t\n"
       "ADDING FACT: rex IS3 tom\n"
       "ADDING FACT: tweety ISA3 t\n"
       "ADDING FACT: rex IS3 tweety\n"
       "ADDING FACT: tweety IS3 tom\n"},
      {"transforms.kb",
       "ADDING FACT: rex IS4 84\n"
       "ADDING FACT: 13 IS5 169\n"
       "ADDING FACT: rex ISA5 even\n"
       "ADDING FACT: rex12 IS6 3\n"
       "ADDING FACT: rex IS7 rex\n"
       "ADDING FACT: tweety IS4 49\n"
       "ADDING FACT: 8 IS5 64\n"
       "ADDING FACT: tweety7 IS6 6\n"
       "ADDING FACT: tweety IS7 twe\n"},
      {"output.kb",
       "ADDING FACT: anna IS2 carl\n"
       "ADDING FACT: carl IS9 anna\n"
       "ADDING FACT: ben IS2 dora\n"
       "ADDING FACT: dora IS9 ben\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(shell_word(examples + "/" + c.example));
    EXPECT_EQ(ran.status, 0) << c.example << ran.err;
    EXPECT_EQ(ran.out, c.out) << c.example;
    EXPECT_EQ(ran.err, "") << c.example << ": nothing is logged without SPDLOG_LEVEL";
  }
}

TEST_F(TellProgram, LogsStoredFactsAndIndexedRulesAsSpdlogLevelSays) {
  const std::string closure = shell_word(examples + "/closure.kb");
  const Ran info = tell(closure, "", "SPDLOG_LEVEL=info");
  ASSERT_EQ(info.status, 0) << info.err;
  const std::vector<std::string> logged = lines(info.err);
  // 5 told and 6 derived IS1 facts, 3 told and 8 derived ISA1 facts
  ASSERT_EQ(logged.size(), 22u) << info.err;
  EXPECT_EQ(logged.front(), "[info] taxoprobe::kb: ADDING FACT: animal IS1 thing");
  EXPECT_THAT(logged, ::testing::Contains("[info] taxoprobe::kb: ADDING FACT: dog IS1 thing"));
  EXPECT_EQ(logged.back(), "[info] taxoprobe::kb: ADDING FACT: tweety ISA1 thing");
  EXPECT_EQ(lines(info.out).size(), 11u) << "logging leaves standard output alone";

  const Ran trace = tell(closure, "", "SPDLOG_LEVEL=taxoprobe::kb=trace");
  ASSERT_EQ(trace.status, 0) << trace.err;
  EXPECT_THAT(trace.err, HasSubstr("[trace] taxoprobe::kb: ADDING RULE rule\n\n<X> IS1 <Y>\n"));
}

TEST_F(TellProgram, WarnsOfLogFilterPartsItPassesOverAndKeepsTheOthers) {
  const std::string levels = "(levels: trace, debug, info, warning, error, critical, off)";
  const std::string record = "[info] taxoprobe::kb: ADDING FACT: a IS1 b\n";
  const struct {
    std::string filter;
    std::string err;
  } cases[] = {
      {"taxoprobe::kb=loud",
       "taxoprobe-tell: SPDLOG_LEVEL names no level in \"taxoprobe::kb=loud\", ignored " + levels +
           "\n"},
      {"info,verbose", "taxoprobe-tell: SPDLOG_LEVEL names no level in \"verbose\", ignored " +
                           levels + "\n" + record},
      {"taxoprobe::kbb=info",
       "taxoprobe-tell: SPDLOG_LEVEL names no logger in \"taxoprobe::kbb=info\", ignored "
       "(loggers: taxoprobe::kb)\n"},
      {"taxoprobe::kbb=trace,taxoprobe::kb=info",
       "taxoprobe-tell: SPDLOG_LEVEL names no logger in \"taxoprobe::kbb=trace\", ignored "
       "(loggers: taxoprobe::kb)\n" +
           record},
  };
  for (const auto& c : cases) {
    const Ran ran = tell("-e " + shell_word(echo_rule + " a IS1 b \u25CA"), "",
                         "SPDLOG_LEVEL=" + shell_word(c.filter));
    EXPECT_EQ(ran.status, 0) << c.filter;
    EXPECT_EQ(ran.out, echoed("a IS1 b")) << c.filter;
    EXPECT_EQ(ran.err, c.err) << c.filter;
  }
}

TEST_F(TellProgram, OutputLinesAndLogRecordsInterleaveInTheOrderTheyHappen) {
  const Ran ran = tell("-e " + shell_word(echo_rule + " a IS1 b \u25CA c IS1 d \u25CA") + " 2>&1",
                       "", "SPDLOG_LEVEL=info");
  ASSERT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "[info] taxoprobe::kb: ADDING FACT: a IS1 b\n" + echoed("a IS1 b") +
                         "[info] taxoprobe::kb: ADDING FACT: c IS1 d\n" + echoed("c IS1 d"));
}

// Fact-tree maps past their inline size are hash tables laid out by address; the answers of a
// search through them, and so derived facts, log records and output lines, still come in one
// order: the same bytes in every process.
TEST_F(TellProgram, SameKnowledgeGivesTheSameBytesInEveryRun) {
  std::string knowledge =
      "go IS2 now -> <X> IS1 <Y> -> <Y> IS3 <X> \u25CA\n"
      "<A> IS3 <B> -> {<{ <A> IS4 <B> }>} \u25CA\n";
  for (int i = 0; i < 20; ++i) {
    knowledge += "s" + std::to_string(i) + " IS1 o" + std::to_string(i % 3) + " \u25CA\n";
    knowledge += "s0 IS1 t" + std::to_string(i) + " \u25CA\n";
  }
  knowledge += "go IS2 now \u25CA\n";
  const std::string kb = shell_word(file("order.kb", knowledge));
  const Ran first = tell(kb, "", "SPDLOG_LEVEL=trace");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(lines(first.out).size(), 40u) << first.out;
  // the first fact stored is the first found
  EXPECT_THAT(first.out, StartsWith("ADDING FACT: o0 IS4 s0\nADDING FACT: t0 IS4 s0\n"));
  for (int run = 0; run < 5; ++run) {
    const Ran again = tell(kb, "", "SPDLOG_LEVEL=trace");
    EXPECT_EQ(again.out, first.out) << "run " << run;
    EXPECT_EQ(again.err, first.err) << "run " << run;
  }
}

// The cost of a long rule grows with its length, not its square: each partial match of a
// chain of 20,000 antecedents extends the bindings of the one before and shares them (copies
// would need gigabytes), and a transforms section of 262,144 assignments finds each variable
// in constant time (a scan per assignment would take minutes).
TEST_F(TellProgram, LongRulesCostInProportionToTheirLength) {
  if (testing_run::sanitized) GTEST_SKIP() << "no sanitizer starts under a lowered limit";
  constexpr int antecedents = 20000;
  std::string chain;
  for (int i = 0; i < antecedents; ++i) {
    chain += "<X" + std::to_string(i) + "> IS1 <X" + std::to_string(i + 1) + "> -> ";
  }
  chain += "{<{ <X0> IS2 <X" + std::to_string(antecedents) + "> }>} \u25CA a IS1 a \u25CA";
  const Ran chained = tell(shell_word(file("chain.kb", chain)), "", "ulimit -v 400000;");
  EXPECT_EQ(chained.status, 0) << chained.err;
  EXPECT_EQ(chained.out, echoed("a IS2 a"));

  constexpr int assignments = 262144;
  std::string transforms = "<X> IS1 <Y> {={ <V0> n= 1 + 1";
  for (int i = 1; i < assignments; ++i) {
    transforms += " ; <V" + std::to_string(i) + "> n= <V" + std::to_string(i - 1) + "> + 1";
  }
  transforms +=
      " }=} -> {<{ <X> IS2 <V" + std::to_string(assignments - 1) + "> }>} \u25CA a IS1 b \u25CA";
  // a limit of processor time, generous and untouched by a busy machine's waits
  const Ran transformed = tell(shell_word(file("transforms.kb", transforms)), "", "ulimit -t 20;");
  EXPECT_EQ(transformed.status, 0) << transformed.err;
  EXPECT_EQ(transformed.out, echoed("a IS2 " + std::to_string(assignments + 1)));
}

TEST_F(TellProgram, TellsSourcesInCommandLineOrder) {
  const std::string rule = shell_word(file("rule.kb", echo_rule));
  const std::string c = shell_word(file("c.kb", "c IS1 d \u25CA"));
  const std::string e = "e IS1 f \u25CA";  // on standard input
  const struct {
    std::string args;
    std::string input;
    std::string out;
  } cases[] = {
      {rule + " -e 'a IS1 b \u25CA' " + c + " - --tell='g IS1 h \u25CA'", e,
       echoed("a IS1 b") + echoed("c IS1 d") + echoed("e IS1 f") + echoed("g IS1 h")},
      {rule + " --tell 'g IS1 h \u25CA' - " + c + " -e'a IS1 b \u25CA'", e,
       echoed("g IS1 h") + echoed("e IS1 f") + echoed("c IS1 d") + echoed("a IS1 b")},
      // facts told before the rule never set it off
      {"-e 'a IS1 b \u25CA' " + c + " " + rule + " - -e 'g IS1 h \u25CA'", e,
       echoed("e IS1 f") + echoed("g IS1 h")},
      // standard input is told only when asked for, or when there is no other source
      {rule + " " + c, e, echoed("c IS1 d")},
      {"", echo_rule + " " + e, echoed("e IS1 f")},
  };
  for (const auto& k : cases) {
    const Ran ran = tell(k.args, k.input);
    EXPECT_EQ(ran.status, 0) << k.args << ran.err;
    EXPECT_EQ(ran.out, k.out) << k.args;
  }
}

TEST_F(TellProgram, TellsEachSourceWithOneTelling) {
  // within one telling the rules go first, so the rule sees a fact written before it
  const std::string fact_then_rule = "a IS1 b \u25CA " + echo_rule;
  EXPECT_EQ(tell("-e " + shell_word(fact_then_rule)).out, echoed("a IS1 b"));
  EXPECT_EQ(tell(shell_word(file("both.kb", fact_then_rule))).out, echoed("a IS1 b"));
  EXPECT_EQ(tell("", fact_then_rule).out, echoed("a IS1 b"));
  // split over two sources, the fact comes first and the rule never sees it
  const Ran split = tell("-e 'a IS1 b \u25CA' -e " + shell_word(echo_rule));
  EXPECT_EQ(split.status, 0);
  EXPECT_EQ(split.out, "");
}

TEST_F(TellProgram, ReadsFilesWhoseNamesLookLikeOptionsAfterDoubleDash) {
  file("-rule.kb", echo_rule + " a IS1 b \u25CA");
  const Ran ran = tell("-- -rule.kb");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, echoed("a IS1 b"));
}

TEST_F(TellProgram, StopsBeforeTellingAnythingWhenASourceIsBad) {
  // the first source alone would print a line; a bad later source keeps it from being told
  const std::string good = "-e " + shell_word(echo_rule + " a IS1 b \u25CA");
  const std::string bad_utf8 = shell_word(file("bad.kb", "c IS1 d \u25CA\ne\xE9 IS1 f \u25CA"));
  const struct {
    std::string args;
    std::string input;
    std::string err;
  } cases[] = {
      {good + " missing.kb", "",
       "taxoprobe-tell: cannot read \"missing.kb\": No such file or directory\n"},
      {good + " " + bad_utf8, "",
       "taxoprobe-tell: \"" + dir_ +
           "/bad.kb\" is not valid UTF-8: byte 0xE9 at line 2, column 2\n"},
      {good + " -", "x IS1 y \xFF",
       "taxoprobe-tell: standard input is not valid UTF-8: byte 0xFF at line 1, column 9\n"},
      {good + " .", "", "taxoprobe-tell: cannot read \".\": Is a directory\n"},
      // a text is named as places in it are
      {good + " -e 'x IS1 y \xFF'", "",
       "taxoprobe-tell: -e #2 is not valid UTF-8: byte 0xFF at line 1, column 9\n"},
      {good + " - -", "", "taxoprobe-tell: standard input (-) can be told only once\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(c.args, c.input);
    EXPECT_EQ(ran.status, 1) << c.args;
    EXPECT_EQ(ran.out, "") << c.args;
    EXPECT_EQ(ran.err, c.err) << c.args;
  }
}

// The setting that makes taxoprobe-tell read every file larger than 64 bytes in pieces.
const std::string in_pieces = "TAXOPROBE_WHOLE_SOURCE_BYTES=64";

// `facts` facts "nI ISA1 cI ◊", one a line, from "n0": about 15 bytes each.
std::string numbered_facts(int facts, int first = 0) {
  std::string text;
  for (int i = first; i < first + facts; ++i) text += fmt::format("n{} ISA1 c{} \u25CA\n", i, i);
  return text;
}

TEST_F(TellProgram, TellsALargeFileInPiecesAsItTellsItWhole) {
  const std::string closure = "<X> ISA1 <Y> -> <Y> ISA1 <Z> -> {<{ <X> ISA1 <Z> }>} \u25CA\n";
  const struct {
    std::string content;
    std::string args;
  } cases[] = {
      {numbered_facts(50), "--list"},
      // a rule after the facts of earlier pieces is still set off by them
      {numbered_facts(20) + "n5 ISA1 n7 \u25CA\n" + numbered_facts(20, 20) + closure +
           numbered_facts(20, 40) + "c41 ISA1 n3 \u25CA\n",
       "--list --ask '<X> ISA1 c7'"},
      // a comment over lines that end with terminators; blanks, CR LF
      {numbered_facts(10) + "/* a comment \u25CA\n" + numbered_facts(10, 10) + "*/\n" +
           "<X> ISA1 <Y> -> {<{ <X> IS2 <Y> }>} \u25CA\r\n" + numbered_facts(10, 20) +
           "a ISA1 b <>  \r\n",
       "--list"},
      // warnings of rules told after facts that match them, placed in the whole file
      {numbered_facts(10) + "n1 ISA1 <X> -> {<{ n1 IS3 <X> }>} \u25CA\n" + numbered_facts(10, 10) +
           "<X> ISA1 <Y> -> {<{ <X> IS2 <Y> }>} \u25CA\n",
       "--list"},
      // a failing sentence in a later piece stops there, placed in the whole file
      {numbered_facts(30) + "dog HAS1 tail \u25CA\n" + numbered_facts(30, 30), "--list"},
  };
  for (const auto& c : cases) {
    const std::string path = file("big.kb", c.content);
    const Ran whole = tell(c.args + " big.kb");
    const Ran pieces = tell(c.args + " big.kb", "", in_pieces);
    EXPECT_EQ(pieces.status, whole.status) << c.content;
    EXPECT_EQ(pieces.out, whole.out) << c.content;
    EXPECT_EQ(pieces.err, whole.err) << c.content;
    EXPECT_NE(whole.out + whole.err, "") << c.content;
  }
  // the rule of the second case was set off by facts of every piece before it
  file("big.kb", cases[1].content);
  EXPECT_THAT(tell("big.kb", "", in_pieces).out, HasSubstr("ADDING FACT: n5 ISA1 c7\n"));
}

TEST_F(TellProgram, ALargeFileWithABadLastSentenceTellsNothing) {
  const std::string echo = "<X> ISA1 <Y> -> {<{ <X> ISA1 <Y> }>} \u25CA\n";
  const struct {
    std::string content;
    std::string err;
  } cases[] = {
      // the knowledge grammar's error in the last sentence, in the six-line form
      {echo + numbered_facts(60) + "a ISA1 b \u25CA c",
       "taxoprobe-tell: Parsing problem!   --> big.kb:62:12\n"},
      // a section left open at the end
      {echo + numbered_facts(60) + "<X> ISA1 <Y> {={ <Z> s= \"\u25CA\n" + "x ISA1 y \u25CA\n",
       "taxoprobe-tell: Parsing problem!   --> big.kb:62:1\n"},
      // a byte that is not UTF-8 in the last piece
      {echo + numbered_facts(60) + "a\u00E9 ISA1 \xFF b \u25CA\n",
       "taxoprobe-tell: \"big.kb\" is not valid UTF-8: byte 0xFF at line 62, column 9\n"},
  };
  for (const auto& c : cases) {
    file("big.kb", c.content);
    const Ran whole = tell("big.kb");
    const Ran pieces = tell("big.kb", "", in_pieces);
    EXPECT_EQ(pieces.status, 1) << c.content;
    EXPECT_EQ(pieces.out, "") << c.content;
    EXPECT_THAT(pieces.err, StartsWith(c.err)) << c.content;
    EXPECT_EQ(pieces.err, whole.err) << c.content;
  }
}

TEST_F(TellProgram, ChecksALargeFileInPiecesWithPlacesInTheWholeFile) {
  const std::string content = numbered_facts(30) + "dog HAS1 tail \u25CA\n" + numbered_facts(30) +
                              "<X> IS1 <N> {={ <M> n= <N> * 7 + 1 }=} -> <X> IS2 <M> \u25CA\n" +
                              numbered_facts(30) + "/* a comment \u25CA\n*/ a ISA1 b c \u25CA\n";
  file("big.kb", content);
  const Ran whole = tell("--check big.kb");
  const Ran pieces = tell("--check big.kb", "", in_pieces);
  EXPECT_EQ(pieces.status, 1);
  EXPECT_THAT(pieces.err, HasSubstr("big.kb:31:5: error: fact pairset\n"));
  EXPECT_THAT(pieces.err, HasSubstr("big.kb:62:32: warning:"));
  EXPECT_THAT(pieces.err, HasSubstr("big.kb:94:13: error: fact pairset\n"));
  EXPECT_EQ(pieces.err, whole.err);
  EXPECT_EQ(pieces.out, whole.out);
}

TEST_F(TellProgram, StopsAtKnowledgeTheKnowledgeBaseRejects) {
  const std::string before = "-e " + shell_word(echo_rule + " a IS1 b \u25CA") + " ";
  const struct {
    std::string knowledge;
    std::string out;
    std::string err;
  } cases[] = {
      // the knowledge grammar rejects a source before anything is told; the source is named
      // in the position
      {"c IS1 d", "",
       "taxoprobe-tell: Parsing problem!  --> -e #2:1:1\n  |\n1 | c IS1 d\n  | ^---\n  |\n"
       "  = expected antecedents\nhelp: every sentence ends with \u25CA or <>, the last one too\n"},
      {"  /* only a comment */ ", "",
       "taxoprobe-tell: Parsing problem!  --> -e #2:1:23\n  |\n1 |   /* only a comment */ \n"
       "  |                       ^---\n  |\n  = expected rknowledge\n"},
      // lines and columns are the source's, also past the blanks trimmed off its start
      {"\n\n  c IS1 d \u25CA e", "",
       "taxoprobe-tell: Parsing problem!  --> -e #2:3:13\n  |\n3 |   c IS1 d \u25CA e\n"
       "  |             ^---\n  |\n  = expected EOI or antecedents\n"
       "help: every sentence ends with \u25CA or <>, the last one too\n"},
      // not a taxonomy fact: what came before has been told and printed
      {"c IS d \u25CA", echoed("a IS1 b"),
       "taxoprobe-tell: -e #2:1:1: in the fact \"c IS d \u25CA\":\nfact pairset\n"
       "help: \"IS\" is no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(before + "-e " + shell_word(c.knowledge));
    EXPECT_EQ(ran.status, 1) << c.knowledge;
    EXPECT_EQ(ran.out, c.out) << c.knowledge;
    EXPECT_EQ(ran.err, c.err) << c.knowledge;
  }
}

TEST_F(TellProgram, StopsWithFailureWhenStandardErrorRefusesTheMessage) {
  const std::string told =
      "-e " + shell_word(echo_rule + " a IS1 b \u25CA") + " -e 'c IS d \u25CA'";
  for (const char* refused : {"2>/dev/full", "2>&-"}) {
    const Ran ran = tell(told + " " + refused);
    EXPECT_EQ(ran.status, 1) << refused;
    EXPECT_EQ(ran.out, echoed("a IS1 b")) << refused;
  }
}

TEST_F(TellProgram, NamesTheSourceAndPlaceOfEveryStop) {
  file("bio.kb", "dog IS1 mammal \u25CA\n\ndog HAS1 tail \u25CA\n");
  file("rules.kb",
       "/* rules */\n"
       "<X> IS1 <N> {={ <M> n= <N> - 5 }=} -> <X> IS2 <M> <>\n"
       "<X> IS3 <N> {?{ <N> >> 3 }?} -> <X> IS4 <N> \u25CA\n"
       "  <X> IS5 <N> -> <X> HAS5 <N> \u25CA\n"
       "<X> IS6 <N> -> {<{ <X> IS6 <Zz> <Zz> }>} \u25CA\n"
       "<X> IS7 <Y> -> <Y> IS7 <Z> {={ <W> s= len <Q> }=} -> <X> IS8 <W> \u25CA\n");
  const struct {
    std::string args;
    std::string input;
    std::string err;
  } cases[] = {
      // a told fact: its file, line and column, the sentence with its terminator
      {"bio.kb", "", "taxoprobe-tell: bio.kb:3:1: in the fact \"dog HAS1 tail \u25CA\":\n"},
      {"-", "\n  x IS1 <y> \u25CA",
       "taxoprobe-tell: <stdin>:2:3: in the fact \"x IS1 <y> \u25CA\":\n"},
      {"-e 'a IS1 b \u25CA' -e 'b IS1 c \u25CA b IS c <>'", "",
       "taxoprobe-tell: -e #2:1:11: in the fact \"b IS c <>\":\n"},
      // a rule told in one source, fired by a fact of a later one: the rule's place, and the
      // stored fact that set it off
      {"rules.kb -e 'a IS9 b \u25CA' -e 'a IS1 3 \u25CA'", "",
       "taxoprobe-tell: rules.kb:2:1: in the rule \"<X> IS1 <N> {={ <M> n= <N> - 5 }=} -> "
       "<X> IS2 <M> <>\", set off by the fact \"a IS1 3\":\n"},
      {"rules.kb -e 'a IS3 3 \u25CA'", "",
       "taxoprobe-tell: rules.kb:3:1: in the rule \"<X> IS3 <N> {?{ <N> >> 3 }?} -> <X> IS4 <N> "
       "\u25CA\", set off by the fact \"a IS3 3\":\n"},
      // reading a consequent
      {"rules.kb -e 'a IS5 3 \u25CA'", "",
       "taxoprobe-tell: rules.kb:4:3: in the rule \"<X> IS5 <N> -> <X> HAS5 <N> \u25CA\", set off "
       "by the fact \"a IS5 3\":\n"},
      // reading an output section
      {"rules.kb -e 'a IS6 3 \u25CA'", "",
       "taxoprobe-tell: rules.kb:5:1: in the rule \"<X> IS6 <N> -> {<{ <X> IS6 <Zz> <Zz> }>} "
       "\u25CA\", set off by the fact \"a IS6 3\":\n"},
      // a later antecedent's transforms, set off by the fact that matched the first one
      {"rules.kb -e 'b IS7 c \u25CA a IS7 b \u25CA'", "",
       "taxoprobe-tell: rules.kb:6:1: in the rule \"<X> IS7 <Y> -> <Y> IS7 <Z> {={ <W> s= len <Q> "
       "}=} -> <X> IS8 <W> \u25CA\", set off by the fact \"a IS7 b\":\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(c.args, c.input);
    EXPECT_EQ(ran.status, 1) << c.args;
    EXPECT_EQ(ran.out, "") << c.args;
    // the place on the first line, the knowledge base's own message after it
    EXPECT_THAT(ran.err, StartsWith(c.err)) << c.args;
  }
  // the message after the place stays word for word
  EXPECT_EQ(tell("rules.kb -e 'a IS5 3 \u25CA'").err,
            "taxoprobe-tell: rules.kb:4:3: in the rule \"<X> IS5 <N> -> <X> HAS5 <N> \u25CA\", set "
            "off by the fact \"a IS5 3\":\nfact pairset\n");
  EXPECT_EQ(tell("rules.kb -e 'a IS1 3 \u25CA'").err,
            "taxoprobe-tell: rules.kb:2:1: in the rule \"<X> IS1 <N> {={ <M> n= <N> - 5 }=} -> "
            "<X> IS2 <M> <>\", set off by the fact \"a IS1 3\":\n"
            "This substituted fact does not parse: \"a IS2 -2\"\n\nerr:  --> 1:7\n  |\n"
            "1 | a IS2 -2\n  |       ^---\n  |\n  = expected var or v_name\n");
  EXPECT_EQ(tell("rules.kb -e 'b IS7 c \u25CA a IS7 b \u25CA'").err,
            "taxoprobe-tell: rules.kb:6:1: in the rule \"<X> IS7 <Y> -> <Y> IS7 <Z> {={ <W> s= len "
            "<Q> }=} -> <X> IS8 <W> \u25CA\", set off by the fact \"a IS7 b\":\nsegment\n");
}

TEST_F(TellProgram, StopsAtConditionsThatCannotBeChecked) {
  const std::string old_rule = "<X> IS2 <N> {?{ <N> > 10 }?} -> {<{ <X> ISA2 old }>} \u25CA";
  const Ran ran =
      tell("-e " + shell_word(old_rule) + " -e 'rex IS2 12 \u25CA' -e 'tom IS2 three \u25CA'");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "ADDING FACT: rex ISA2 old\n");
  const std::string place = "taxoprobe-tell: -e #1:1:1: in the rule \"" + old_rule +
                            "\", set off by the fact \"tom IS2 three\":\n";
  EXPECT_EQ(ran.err, place +
                         "This does not seem like a number: \"three\"\n\n"
                         "err: invalid float literal\n\nmatching: <X> = tom, <N> = three\n");

  const Ran garbled =
      tell("-e " + shell_word("<X> IS2 <N> {?{ <N> >> 3 }?} -> {<{ <X> ISA2 old }>} "
                              "\u25CA rex IS2 12 \u25CA"));
  EXPECT_EQ(garbled.status, 1);
  EXPECT_EQ(garbled.out, "");
  EXPECT_THAT(garbled.err,
              HasSubstr(":\nThese do not seem like conditions: \"<N> >> 3\"\n\nerr: "));
}

// A chained rule of n antecedents binds n + 1 variables in the order they are matched; the
// message of its failing condition shows all of them up to twenty, a window past that.
TEST_F(TellProgram, ShowsTheBindingsOfALongRuleAsAWindow) {
  const struct {
    int antecedents;
    std::string matching;
  } cases[] = {
      {2, "<X0> = a0, <X1> = a1, <X2> = a2"},
      {19,
       "<X0> = a0, <X1> = a1, <X2> = a2, <X3> = a3, <X4> = a4, <X5> = a5, <X6> = a6, <X7> = a7, "
       "<X8> = a8, <X9> = a9, <X10> = a10, <X11> = a11, <X12> = a12, <X13> = a13, <X14> = a14, "
       "<X15> = a15, <X16> = a16, <X17> = a17, <X18> = a18, <X19> = a19"},
      {25,
       "<X0> = a0, <X1> = a1, <X2> = a2, <X3> = a3, <X4> = a4, <X5> = a5, <X6> = a6, <X7> = a7, "
       "<X8> = a8, <X9> = a9, \u2026[6 bindings left out]\u2026, <X16> = a16, <X17> = a17, "
       "<X18> = a18, <X19> = a19, <X20> = a20, <X21> = a21, <X22> = a22, <X23> = a23, "
       "<X24> = a24, <X25> = a25"},
  };
  for (const auto& c : cases) {
    const std::string n = std::to_string(c.antecedents);
    std::string rule;
    std::string facts;
    for (int i = 0; i < c.antecedents; ++i) {
      const std::string x = std::to_string(i), y = std::to_string(i + 1);
      rule += "<X" + x + "> IS1 <X" + y + "> -> ";
      facts += "a" + x + " IS1 a" + y + " \u25CA ";
    }
    rule.insert(rule.size() - 4, " {?{ <X" + n + "> > 1 }?}");
    rule += "<X0> IS2 <X" + n + "> \u25CA";
    file("chain.kb", rule + "\n" + facts + "\n");
    const Ran ran = tell("chain.kb");
    EXPECT_EQ(ran.status, 1) << n;
    EXPECT_EQ(ran.err, "taxoprobe-tell: chain.kb:1:1: in the rule \"" + rule +
                           "\", set off by the fact \"a" + std::to_string(c.antecedents - 1) +
                           " IS1 a" + n + "\":\nThis does not seem like a number: \"a" + n +
                           "\"\n\nerr: invalid float literal\n\nmatching: " + c.matching + "\n")
        << n;
  }
}

// True when `text` holds no byte a terminal would act on: no C0 character but tab and line
// feed, no DEL, no C1 character (in UTF-8 or as a lone byte).
bool is_inert(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return false;
    const bool c1_in_utf8 =
        c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1_in_utf8) return false;
  }
  return true;
}

TEST_F(TellProgram, ShowsHostileInputInMessagesAndRecordsSafely) {
  const std::string megabyte(1 << 20, 'x');
  const struct {
    std::string knowledge;
    std::string shown;  // what the message shows of it
  } cases[] = {
      {"a IS1 b\x1b]0;pwned\x07 \x1b[2J \u25CA", "b\u241b]0;pwned\u2407 \u241b[2J \u25CA"},
      {std::string("human IS1 primate \0\0 x", 22), "human IS1 primate \u2400\u2400 x"},
      {"a IS1 b \u25CA <X> IS1 <Y> {?{ <Y> eq \x1b[2J\x7f }?} -> {<{ <X> IS2 <Y> }>} \u25CA c IS1 "
       "d \u25CA",
       "\"<Y> eq \u241b[2J\u2421\""},
      {"a IS1 b \u25CA <X> IS1 <Y> {={ <Z> s= concat <Y> \u009b31m }=} -> {<{ <X> IS2 <Z> }>} "
       "\u25CA c IS1 d \u25CA",
       "\"concat <Y> \\u{9b}31m\""},
      // an unclosed comment of a megabyte: one window of the line
      {"/* " + megabyte, "1 | /* " + std::string(157, 'x') + "\u2026\n"},
      // a megabyte section: the quote is cut in its middle, the line to a window
      {"a IS1 b \u25CA <X> IS1 <Y> {={ " + megabyte +
           " }=} -> {<{ <X> IS2 <Y> }>} \u25CA c IS1 d \u25CA",
       "transforms: \"" + std::string(500, 'x') + "\u2026[1,048,576 characters]\u2026" +
           std::string(500, 'x') + "\"\n"},
  };
  for (const auto& c : cases) {
    const std::string label = c.knowledge.substr(0, 40);
    const Ran ran = tell(shell_word(file("hostile.kb", c.knowledge)));
    EXPECT_EQ(ran.status, 1) << label;
    EXPECT_TRUE(is_inert(ran.err)) << label;
    EXPECT_THAT(ran.err, HasSubstr(c.shown)) << label;
    EXPECT_LT(ran.err.size(), 4000u) << label;
  }
  // the trace record of a rule shows its sections the same way
  const Ran traced =
      tell("-e " + shell_word("<X> IS1 <Y> {?{ <Y> neq \x1b[2J }?} -> {<{ <X> IS2 <Y> }>} \u25CA"),
           "", "SPDLOG_LEVEL=trace");
  EXPECT_EQ(traced.status, 0);
  EXPECT_TRUE(is_inert(traced.err));
  EXPECT_THAT(traced.err, HasSubstr("<Y> neq \u241b[2J"));
}

TEST_F(TellProgram, FailsWhenStandardOutputLosesLines) {
  const std::string output = shell_word(examples + "/output.kb");
  const Ran full = tell(output + " >/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "taxoprobe-tell: cannot write standard output: No space left on device\n");
  const Ran closed = tell(output + " >&-");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "taxoprobe-tell: cannot write standard output: Bad file descriptor\n");
  // nothing printed, nothing lost
  EXPECT_EQ(tell("-e 'a IS1 b \u25CA' >/dev/full").status, 0);
  // the help and the version are output too
  for (const char* option : {"--help", "--version"}) {
    const Ran refused = tell(std::string(option) + " >/dev/full");
    EXPECT_EQ(refused.status, 1) << option;
    EXPECT_EQ(refused.err,
              "taxoprobe-tell: cannot write standard output: No space left on device\n")
        << option;
  }
}

// A log that standard error refuses ends the run as lost output does: at the first record,
// before anything after it is told or printed, with status 1 (the message is lost with the
// records); a level that logs nothing loses nothing.
TEST_F(TellProgram, FailsWhenStandardErrorLosesLogRecords) {
  const std::string told =
      "-e " + shell_word(echo_rule + " a IS1 b \u25CA") + " -e 'c IS1 d \u25CA'";
  const struct {
    std::string env;
    std::string refused;
    int status;
    std::string out;
  } cases[] = {
      // the first fact is logged before its rule fires
      {"SPDLOG_LEVEL=info", "2>/dev/full", 1, ""},
      {"SPDLOG_LEVEL=info", "2>&-", 1, ""},
      {"SPDLOG_LEVEL=trace", "2>/dev/full", 1, ""},
      {"SPDLOG_LEVEL=taxoprobe::kb=info", "2>/dev/full", 1, ""},
      {"", "2>/dev/full", 0, echoed("a IS1 b") + echoed("c IS1 d")},
      {"SPDLOG_LEVEL=warning", "2>&-", 0, echoed("a IS1 b") + echoed("c IS1 d")},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(told + " " + c.refused, "", c.env);
    EXPECT_EQ(ran.status, c.status) << c.env << " " << c.refused;
    EXPECT_EQ(ran.out, c.out) << c.env << " " << c.refused;
  }
}

// Knowledge that derives without end, after a source that prints one line: rex IS2 1, 2, ...
const std::string runaway = "-e " + shell_word(echo_rule + " a IS1 b \u25CA") + " -e " +
                            shell_word(
                                "<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> \u25CA "
                                "rex IS2 1 \u25CA");

TEST_F(TellProgram, RunningOutOfMemoryIsAClearStop) {
  if (testing_run::sanitized) GTEST_SKIP() << "no sanitizer starts under a lowered limit";
  // with the budgets lifted, which would stop the knowledge before memory runs out
  const Ran deriving = testing_run::run("(ulimit -v 300000; " + program +
                                        " --max-steps 0 --max-memory 0 " + runaway + ")");
  EXPECT_EQ(deriving.status, 1);
  EXPECT_EQ(deriving.out, echoed("a IS1 b"));
  // the stop names what the program was doing, and with which source
  EXPECT_THAT(deriving.err,
              MatchesRegex("taxoprobe-tell: out of memory while telling -e #2 after " +
                           stored_count + " stored facts\n"));
  // a source without end runs out before anything is told
  const Ran endless = testing_run::run("(ulimit -v 300000; " + program + " /dev/zero)");
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(endless.out, "");
  EXPECT_EQ(endless.err, "taxoprobe-tell: out of memory while reading \"/dev/zero\"\n");
}

// Knowledge of a few hundred bytes whose matching grows without any fact to count, or whose
// texts double: the budgets of steps and memory stop each within the defaults, quickly and
// in little memory, and lift with 0.
TEST_F(TellProgram, BudgetsStopWorkAndMemoryThatNoFactCounts) {
  const auto chain = [](int n, const std::string& last) {
    std::string rule;
    for (int i = 1; i <= n; ++i) rule += fmt::format("<A{}> IS1 <B{}> -> ", i, i);
    return rule + last + "<A1> IS2 <B1> \u25CA";
  };
  std::string ten_facts, numbers;
  for (int i = 1; i <= 10; ++i) ten_facts += fmt::format("a{} IS1 b{} \u25CA ", i, i);
  for (int i = 1; i <= 400; ++i) numbers += fmt::format("n{} IS1 {} \u25CA ", i, i);
  const std::string steps = "step limit reached: more than 1,000,000 steps in one telling\n";
  const struct {
    std::string rule;
    std::string facts;
    std::string message;
  } cases[] = {
      {chain(20, ""), "a IS1 b \u25CA c IS1 d \u25CA", steps},
      {chain(7, ""), ten_facts, steps},
      {chain(17, "<Q> IS9 <R> -> "), "a IS1 b \u25CA c IS1 d \u25CA", steps},
      {"<X> IS1 <N> -> <Y> IS1 <M> -> <Z> IS1 <K> {?{ <K> > 1000 }?} -> <X> IS2 <Z> \u25CA",
       numbers, steps},
      {"<X> IS2 <S> {={ <T> s= concat <S> <S> }=} -> <X> IS2 <T> \u25CA", "a IS2 ab \u25CA",
       "memory limit reached: a text of 32 MiB would be made\n"},
  };
  for (const auto& c : cases) {
    const std::string args = "-e " + shell_word(c.rule) + " -e " + shell_word(c.facts);
    const Ran ran = tell(args, "", "/usr/bin/time -o budget.time -f '%e %M'");
    EXPECT_EQ(ran.status, 1) << c.rule;
    EXPECT_THAT(ran.err, HasSubstr(c.message)) << c.rule;
    if (!testing_run::sanitized) {
      double seconds = 0;
      long kilobytes = 0;
      std::ifstream(dir_ + "/budget.time") >> seconds >> kilobytes;
      EXPECT_LT(seconds, 2.0) << c.rule;
      EXPECT_LT(kilobytes, 300 * 1024) << c.rule;
    }
  }
  // without budgets, the small ones run to their end
  const Ran whole = tell("--max-steps 0 --max-memory 0 --list -e " + shell_word(chain(2, "")) +
                         " -e " + shell_word(ten_facts));
  EXPECT_EQ(whole.status, 0) << whole.err;
  // each of the ten facts with any of the ten as the second antecedent derives its own
  EXPECT_EQ(lines(whole.out).size(), 10u + 10u);
  // a budget is a number or a size
  EXPECT_THAT(tell("--max-memory 12X -e 'a IS1 b \u25CA'").err,
              HasSubstr("--max-memory: \"12X\" is not a size such as 512M, 4G or 65536"));
}

// A rule told after the facts its first antecedent matches is never set off by them; the
// program says so once per rule, unless told to be quiet.
TEST_F(TellProgram, WarnsOfRulesToldAfterTheFactsTheyMatch) {
  // named as the program is given them, in its working folder
  const std::string facts = "facts.kb";
  const std::string rules = "rules.kb";
  file(facts, "a IS1 b \u25CA\nb IS1 c \u25CA\nc IS1 d \u25CA\n");
  file(rules,
       "/* closure */\n<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
       "<X> IS2 <Y> -> <X> IS3 <Y> \u25CA\n<X> IS1 c -> <X> IS4 c \u25CA\n");
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {facts + " " + rules,
       "rules.kb:2:1: warning: 3 facts told before this rule match its first antecedent; they "
       "will not set it off (tell rules first)\n"
       "rules.kb:4:1: warning: 1 fact told before this rule matches its first antecedent; it "
       "will not set it off (tell rules first)\n"},
      {"--quiet " + facts + " " + rules, ""},
      {rules + " " + facts, ""},
      // the check says the same of the facts of the sources before, telling nothing
      {"--check " + facts + " " + rules,
       "rules.kb:2:1: warning: 3 facts told before this rule match its first antecedent; they "
       "will not set it off (tell rules first)\n"
       "rules.kb:4:1: warning: 1 fact told before this rule matches its first antecedent; it "
       "will not set it off (tell rules first)\n"},
      {"--check --quiet " + facts + " " + rules, ""},
      {"--check " + rules + " " + facts, ""},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(c.args);
    EXPECT_EQ(ran.status, 0) << c.args;
    EXPECT_EQ(ran.err, c.err) << c.args;
  }
}

TEST_F(TellProgram, StopsKnowledgeThatDerivesWithoutEndAtTheFactLimit) {
  const std::string doubling =
      "-e " + shell_word(
                  "<X> IS3 <S> {={ <T> s= concat <S> <S> }=} -> <X> IS3 <T> \u25CA "
                  "rex IS3 ab \u25CA");
  const struct {
    std::string args;
    std::string err;
  } cases[] = {
      {"--max-facts 1000 " + runaway, "fact limit reached: more than 1,000 facts would be stored"},
      {runaway + " --max-facts=123456",
       "fact limit reached: more than 123,456 facts would be stored"},
      {"--max-facts 20 " + doubling, "fact limit reached: more than 20 facts would be stored"},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(c.args);
    EXPECT_EQ(ran.status, 1) << c.args;
    EXPECT_EQ(ran.out, c.args.find("a IS1 b") == std::string::npos ? "" : echoed("a IS1 b"))
        << c.args;
    EXPECT_THAT(ran.err, HasSubstr(c.err + "\n")) << c.args;
  }
  // knowledge that stays within the limit is told whole: 8 told facts and 14 derived
  const std::string closure = shell_word(examples + "/closure.kb");
  const Ran within = tell("--max-facts 22 " + closure);
  EXPECT_EQ(within.status, 0) << within.err;
  EXPECT_EQ(lines(within.out).size(), 11u);
  const Ran past = tell("--max-facts 21 " + closure);
  EXPECT_EQ(past.status, 1);
  EXPECT_THAT(past.err, HasSubstr("fact limit reached: more than 21 facts would be stored\n"));
}

TEST_F(TellProgram, AnInterruptStopsWithTheCountOfStoredFacts) {
  const Ran ran = testing_run::run("timeout --preserve-status -s INT 1 " + program +
                                   " --max-steps 0 --max-memory 0 " + runaway);
  EXPECT_EQ(ran.status, 130);
  EXPECT_EQ(ran.out, echoed("a IS1 b"));
  EXPECT_THAT(ran.err, MatchesRegex("taxoprobe-tell: interrupted after " + stored_count +
                                    " stored facts\n"));
}

// The echo rule and `count` facts "nI IS1 mI", one a line from line 2.
std::string echo_knowledge(int count) {
  std::string text = echo_rule + "\n";
  for (int i = 0; i < count; ++i) text += fmt::format("n{} IS1 m{} \u25CA\n", i, i);
  return text;
}

// What telling the first `count` of those facts prints, standard error and output in one
// stream: each fact's record when `logged`, then its echo.
std::string told_lines(int count, bool logged) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string fact = fmt::format("n{} IS1 m{}", i, i);
    if (logged) text += "[info] taxoprobe::kb: ADDING FACT: " + fact + "\n";
    text += echoed(fact);
  }
  return text;
}

// The --list of the first `count` of those facts.
std::string listed_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += fmt::format("n{} IS1 m{}\n", i, i);
  return text;
}

// Standard error and output into one pipe: every line whole and in the order printed, over
// many buffers' worth of lines, and a stop keeps all that was printed before its message.
TEST_F(TellProgram, PrintsLogAndOutputLinesWholeAndInOrderIntoOnePipe) {
  constexpr int facts = 4000;  // some 300 kB of lines with the log
  file("many.kb", echo_knowledge(facts));
  // the fact past the limit: the 2,001st, on line 2,002
  const std::string limit_stop =
      "taxoprobe-tell: many.kb:2002:1: in the fact \"n2000 IS1 m2000 \u25CA\":\n"
      "fact limit reached: more than 2,000 facts would be stored\n";
  const struct {
    std::string env;
    std::string args;
    std::string out;  // standard error and output, then the status
  } cases[] = {
      {"SPDLOG_LEVEL=info", "", told_lines(facts, true) + "status 0\n"},
      {"SPDLOG_LEVEL=info", "--list", told_lines(facts, true) + listed_lines(facts) + "status 0\n"},
      {"", "--list", told_lines(facts, false) + listed_lines(facts) + "status 0\n"},
      {"SPDLOG_LEVEL=info", "--max-facts 2000", told_lines(2000, true) + limit_stop + "status 1\n"},
      {"", "--max-facts 2000", told_lines(2000, false) + limit_stop + "status 1\n"},
  };
  for (const auto& c : cases) {
    const Ran ran =
        testing_run::run("cd " + shell_word(dir_) + " && (" + c.env + " " + program + " " + c.args +
                         " many.kb 2>&1 </dev/null; echo \"status $?\") | cat");
    EXPECT_EQ(ran.status, 0) << c.env << " " << c.args;
    EXPECT_TRUE(ran.out == c.out) << c.env << " " << c.args << ": " << ran.out.size()
                                  << " bytes, not " << c.out.size();
    EXPECT_EQ(ran.err, "") << c.env << " " << c.args;
  }
}

// A signal's stop writes what was printed before it. The log of knowledge that derives
// without end, cut by SIGINT or SIGTERM, holds whole records, one fact after the other; the
// interrupt's message comes last and counts as many stored facts as were logged, so none was
// lost. (stops_test shows SIGTERM writing what it finds held.)
TEST_F(TellProgram, ASignalsStopKeepsWhatWasPrintedBeforeIt) {
  const struct {
    std::string signal;
    int status;
    bool message;  // whether the stop says "interrupted"
  } cases[] = {{"INT", 130, true}, {"TERM", 128 + 15, false}};
  const std::string record = "[info] taxoprobe::kb: ADDING FACT: ";
  for (const auto& c : cases) {
    const Ran ran = testing_run::run("SPDLOG_LEVEL=info timeout --preserve-status -s " + c.signal +
                                     " 1 " + program + " --max-steps 0 --max-memory 0 " + runaway);
    EXPECT_EQ(ran.status, c.status) << c.signal;
    EXPECT_EQ(ran.out, echoed("a IS1 b")) << c.signal;
    ASSERT_THAT(ran.err, EndsWith("\n")) << c.signal;
    std::vector<std::string> err = lines(ran.err);
    std::uint64_t stored = 0;
    if (c.message) {
      ASSERT_THAT(err.back(), MatchesRegex("taxoprobe-tell: interrupted after " + stored_count +
                                           " stored facts"))
          << c.signal;
      std::string digits = err.back().substr(err.back().find(" after ") + 7);
      std::erase(digits, ',');
      stored = std::stoull(digits);
      err.pop_back();
    }
    ASSERT_GE(err.size(), 2u) << c.signal;
    EXPECT_EQ(err[0], record + "a IS1 b") << c.signal;
    for (std::size_t k = 1; k < err.size(); ++k) {
      ASSERT_EQ(err[k], record + "rex IS2 " + std::to_string(k)) << c.signal << " line " << k + 1;
    }
    // the stop may come between a fact's record and its storing, either way round; a record
    // lost with its buffer would be one of many
    if (c.message) {
      EXPECT_LE(std::max(stored, err.size()) - std::min(stored, err.size()), 1u)
          << stored << " stored, " << err.size() << " logged";
    }
  }
}

TEST_F(TellProgram, RejectsBadCommandLines) {
  for (const char* args : {"-e", "--frobnicate", "--tell"}) {
    const Ran ran = tell(args);
    EXPECT_EQ(ran.status, 1) << args;
    EXPECT_EQ(ran.out, "") << args;
    EXPECT_THAT(ran.err, HasSubstr("Run with --help for more information.")) << args;
  }
}

TEST_F(TellProgram, NamesWhatIsWrongWithACommandLineShowingItsValuesSafely) {
  const std::string more = "\nRun with --help for more information.\n";
  const struct {
    std::string args;  // shell words
    std::string err;
  } cases[] = {
      {"--frobnicate a.kb", "The following argument was not expected: --frobnicate" + more},
      {"--max-facts 1 --frob --nicate",
       "The following arguments were not expected: --frob --nicate" + more},
      // control characters of the values as visible symbols
      {"'--frob\x1b[2Jx' a.kb", "The following argument was not expected: --frob\u241b[2Jx" + more},
      {"--max-facts '\x1b[2J'",
       "--max-facts: \"\u241b[2J\" is not an unsigned 64-bit decimal number: only the digits 0 "
       "to 9 may be written" +
           more},
      {"'--check=a\x1b\ab'", "Could not convert: --check = a\u241b\u2407b" + more},
  };
  for (const auto& c : cases) {
    const Ran ran = tell(c.args);
    EXPECT_EQ(ran.status, 1) << c.args;
    EXPECT_EQ(ran.out, "") << c.args;
    EXPECT_EQ(ran.err, c.err) << c.args;
  }
}

// Derived and told facts interleaved, more successors of a node than a small map holds, and
// facts that differ only in their blanks.
const std::string family =
    "<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
    "<X> IS1 <X> -> <X> ISA1 loop \u25CA\n"
    "k IS1 j \u25CA j IS1 i \u25CA i IS1 h \u25CA h IS1 g \u25CA g IS1 f \u25CA f IS1 e \u25CA\n"
    "e IS1 d \u25CA d IS1 c \u25CA c IS1 b \u25CA b IS1 a \u25CA a IS1 a \u25CA\n"
    "z  IS2  y \u25CA z IS2 y \u25CA y IS2 z \u25CA";

// The texts of the "ADDING FACT: " records in `log`, in order.
std::string recorded_facts(const std::string& log) {
  std::string facts;
  const std::string mark = "ADDING FACT: ";
  for (const std::string& line : lines(log)) {
    const std::size_t at = line.find(mark);
    if (at != std::string::npos) facts += line.substr(at + mark.size()) + "\n";
  }
  return facts;
}

TEST_F(TellProgram, ListsEveryStoredFactAsItsRecordShowsItInStoreOrder) {
  file("family.kb", family);
  const Ran logged = tell("family.kb", "", "SPDLOG_LEVEL=info");
  const Ran listed = tell("family.kb --list");
  ASSERT_EQ(logged.status, 0) << logged.err;
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  const std::string stored = recorded_facts(logged.err);
  // 11 told IS1 facts, 45 more by transitivity, one loop, two IS2 facts
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 11 + 45 + 1 + 2);
  EXPECT_EQ(listed.out, stored);
  // the first of two facts that differ in their blanks is the one stored
  EXPECT_THAT(listed.out, HasSubstr("z  IS2  y\ny IS2 z\n"));
  // a told fact that holds a variable is stored and listed too
  EXPECT_EQ(tell("-e 'a IS1 b \u25CA <X> IS1 c \u25CA c IS1 c \u25CA' --list").out,
            "a IS1 b\n<X> IS1 c\nc IS1 c\n");
}

TEST_F(TellProgram, AsksTheFactSetAndAnswersInStoreOrder) {
  file("family.kb", family);
  const std::string stored = recorded_facts(tell("family.kb", "", "SPDLOG_LEVEL=info").err);
  // the answers of a pattern: the stored facts that match it, as the record has them
  const auto matching = [&](const std::function<bool(const std::string&)>& keep) {
    std::string out;
    for (const std::string& fact : lines(stored)) {
      if (keep(fact)) out += fact + "\n";
    }
    return out;
  };
  const struct {
    std::string pattern;
    std::string out;
  } cases[] = {
      {"<X> IS1 a",
       matching([](const std::string& f) { return f.size() == 7 && f.ends_with(" IS1 a"); })},
      {"c IS1 <Y>", matching([](const std::string& f) { return f.starts_with("c IS1 "); })},
      // the same variable the same value
      {"<X> IS1 <X>", "a IS1 a\n"},
      // no variable: the fact itself when stored, also when written with other blanks
      {"  k IS1 a ", "k IS1 a\n"},
      {"z IS2 y", "z  IS2  y\n"},
      {"a IS1 k", ""},
      {"<X> ISA1 <Y>", "a ISA1 loop\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = tell("family.kb --ask " + shell_word(c.pattern));
    EXPECT_EQ(ran.status, 0) << c.pattern << ran.err;
    EXPECT_EQ(ran.out, c.out) << c.pattern;
    EXPECT_EQ(ran.err, "") << c.pattern;
  }
  EXPECT_EQ(cases[0].out.size(), 11 * std::string("k IS1 a\n").size());
  // several questions are answered in their order, after everything is told, the list last
  const Ran several = tell("family.kb --ask 'a IS1 a' --ask 'b IS1 a' --list --ask 'a IS1 a'");
  EXPECT_EQ(several.out, "a IS1 a\nb IS1 a\na IS1 a\n" + stored);
  // a stored fact that holds a variable answers every question it unifies with
  const Ran unified = tell(
      "-e '<X> IS1 <Y> -> <X> IS2 <Zz> \u25CA a IS1 b \u25CA a IS2 c \u25CA' "
      "--ask 'a IS2 <Q>' --ask 'a IS2 b' --ask '<Q> IS2 <Q>'");
  EXPECT_EQ(unified.status, 0) << unified.err;
  EXPECT_EQ(unified.out, "a IS2 <Zz>\na IS2 c\na IS2 <Zz>\na IS2 <Zz>\n");
}

TEST_F(TellProgram, StopsBeforeTellingAnythingWhenAQuestionIsNoPattern) {
  const Ran ran =
      tell("--ask '<X> IS1 <Y>' --ask 'x IS y' -e " + shell_word(echo_rule + " a IS1 b \u25CA"));
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err,
            "taxoprobe-tell: --ask #2: in the pattern \"x IS y\":\nfact pairset\nhelp: \"IS\" is "
            "no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2\n");
  const Ran ended = tell("--ask 'a IS1 b \u25CA' -e 'a IS1 b \u25CA'");
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.err,
            "taxoprobe-tell: --ask #1: in the pattern \"a IS1 b \u25CA\":\nfact pairset\nhelp: a "
            "pattern is written without the \u25CA that ends a sentence: \"a IS1 b\"\n");
}

TEST_F(TellProgram, ChecksEveryPartOfEverySentenceWithoutTellingIt) {
  // each problem on the line and column where it is
  file("bad.kb",
       "/* mistakes */\n"
       "<X> IS1 <N> {={ <M> n= <N> * 7 + 1 ; <Q> n= -1 / 0 }=} -> <X> IS2 <M> \u25CA\n"
       "<X> IS1 <Y> -> {<{ <X> IS3 <Zz> }>} \u25CA\n"
       "<X> IS1 <Y> {?{ <Y> > <W> }?} -> <X> IS4 <Y> \u25CA\n"
       "<X> IS1 <Y> {={ <S> s= concat <X> <T> ; <U> s= len <S> }=} -> <X> IS5 <U> \u25CA\n"
       "<X> IS1 <Y> {={ <M> n = 1 }=} {?{ <M> >> 1 }?} -> <x> IS6 <Y> ; <X> HAS6 <Y> \u25CA\n"
       "<X> IS1 <Y> {={ <M> n= log(<Y>) ; <N> s= concat ab }=} -> <X> IS7 <Y> \u25CA\n"
       "dog HAS1 tail \u25CA cat IS1 animal \u25CA\n");
  file("good.kb",
       "<X> IS1 <Y> {={ <M> n= (<Y> * 7) + 1 }=} {?{ <M> > 3 }?} -> <X> IS2 <M> \u25CA\n");
  // told, the first stop would be the grammar error of the last source
  const Ran told = tell("good.kb bad.kb -e 'a IS1 b \u25CA c IS1 d'");
  EXPECT_EQ(told.status, 1);
  EXPECT_THAT(told.err, StartsWith("taxoprobe-tell: Parsing problem!  --> -e #1:1:11\n"));
  const Ran checked = tell("--check good.kb bad.kb -e 'a IS1 b \u25CA c IS1 d'");
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(checked.err,
            "bad.kb:2:32: warning: \"+ 1\" after the complete expression is ignored\n"
            "bad.kb:2:48: warning: \"/ 0\" after the complete expression is ignored\n"
            "bad.kb:3:28: warning: <Zz> is bound by no antecedent or transform\n"
            "bad.kb:4:23: error: number segment: <W> is bound by nothing before it\n"
            "bad.kb:5:35: error: segment: <T> is bound by nothing before it\n"
            "bad.kb:6:17: error: These do not seem like transforms: \"<M> n = 1\"\n"
            "bad.kb:6:42: error: These do not seem like conditions: \"<M> >> 1\"\n"
            "bad.kb:6:51: error: fact pairset\n"
            "bad.kb:6:51: help: \"<x>\" is no variable: a variable is \"<\", a capital letter, "
            "letters, digits and \">\", as <X>, <Total> or <X12>\n"
            "bad.kb:6:69: error: fact pairset\n"
            "bad.kb:6:69: help: \"HAS6\" is no relation: a relation is IS or ISA followed by "
            "digits, as IS1 or ISA2\n"
            "bad.kb:7:31: error: These do not seem like transforms: \"log(<Y>)\"\n"
            "bad.kb:7:51: error: These do not seem like transforms: \"concat ab\"\n"
            "bad.kb:8:5: error: fact pairset\n"
            "bad.kb:8:5: help: \"HAS1\" is no relation: a relation is IS or ISA followed by "
            "digits, as IS1 or ISA2\n"
            "-e #1:1:11: error: Parsing problem! expected EOI or antecedents\n"
            "-e #1:1:11: help: every sentence ends with \u25CA or <>, the last one too\n");
}

TEST_F(TellProgram, ChecksWithHelpAfterTheErrorsOfCommonMistakes) {
  const std::string unseen =
      ": help: the text holds characters that cannot be seen or pass for blanks, and are no "
      "blanks to the language: ";
  const std::string unseen_end = "; delete them, or type plain blanks\n";
  const struct {
    std::string knowledge;
    std::string err;
  } cases[] = {
      {"dog IS1 mammal \u25CA\ncat IS1 animal\n",
       "k.kb:2:1: error: Parsing problem! expected EOI or antecedents\n"
       "k.kb:2:1: help: every sentence ends with \u25CA or <>, the last one too\n"},
      {"dog IS1 mammal cat IS1 animal \u25CA",
       "k.kb:1:16: error: fact pairset\n"
       "k.kb:1:16: help: is a \u25CA missing after \"dog IS1 mammal\"? Every sentence ends with "
       "\u25CA or <>, and a fact is three words\n"},
      {"hot-dog IS1 food \u25CA",
       "k.kb:1:4: error: fact pairset\n"
       "k.kb:1:4: help: \"hot-dog\" is no name: a name holds only ASCII letters and digits, not "
       "\"-\"\n"},
      {"a IS1 b \u25CA <X> IS1 <Y> {?{ <Y> > 1 }?} {={ <M> n= <Y> + 1 }=} -> <X> IS2 <M> \u25CA",
       "k.kb:1:11: error: Parsing problem! expected EOI or antecedents\n"
       "k.kb:1:11: help: an antecedent's transforms come before its conditions: <X> IS1 <N> "
       "{={ ... }=} {?{ ... }?} -> ...\n"},
      // unseen characters shown by their code, and named
      {"\uFEFFdog IS1 mammal \u25CA", "k.kb:1:1: error: fact pairset\nk.kb:1:1" + unseen +
                                          "<U+FEFF> BYTE ORDER MARK at the start" + unseen_end},
      {"dog\u200B IS1 mammal \u25CA", "k.kb:1:4: error: fact pairset\nk.kb:1:4" + unseen +
                                          "<U+200B> ZERO WIDTH SPACE" + unseen_end},
      {"<X> IS1 <Y> {?{ <Y>\u00A0> 1 }?} -> <X> IS2 <Y> \u25CA",
       "k.kb:1:20: error: These do not seem like conditions: \"<Y><U+00A0>> 1\"\nk.kb:1:20" +
           unseen + "<U+00A0> NO-BREAK SPACE" + unseen_end},
      // no help for a mistake that is not a common one
      {"<X> IS1 <Y> {?{ <Y> >> 1 }?} -> <X> IS2 <Y> \u25CA",
       "k.kb:1:24: error: These do not seem like conditions: \"<Y> >> 1\"\n"},
  };
  for (const auto& c : cases) {
    file("k.kb", c.knowledge);
    const Ran ran = tell("--check k.kb");
    EXPECT_EQ(ran.status, 1) << c.knowledge;
    EXPECT_EQ(ran.err, c.err) << c.knowledge;
  }
}

// A variable that nothing binds before it is an error where telling always stops at it, and a
// warning where telling may pass it by; after an error nothing more is said of the sentence.
TEST_F(TellProgram, ChecksAsErrorsTheUnboundVariablesThatTellingAlwaysStopsAt) {
  const struct {
    std::string rule;
    std::string fact;  // sets the rule off
    std::string err;   // of the check
  } cases[] = {
      {"<X> IS1 <Y> {?{ <Y> > <W> }?} -> <X> IS4 <Y>", "a IS1 3",
       "-e #1:1:23: error: number segment: <W> is bound by nothing before it\n"},
      {"<X> IS1 <Y> {?{ <W> eq a ; <V> eq b }?} -> <X> IS4 <Y>", "a IS1 3",
       "-e #1:1:17: error: number segment: <W> is bound by nothing before it\n"},
      {"<X> IS1 <Y> {={ <S> s= len <T> }=} -> <X> IS4 <S>", "a IS1 3",
       "-e #1:1:28: error: segment: <T> is bound by nothing before it\n"},
      {"<X> IS1 <Y> {={ <M> n= <Y> + 1 ; <N> n= <M> * <Q> }=} -> <X> IS4 <N>", "a IS1 3",
       "-e #1:1:47: error: number segment: <Q> is bound by nothing before it\n"},
      // the assigned variable is bound after its expression
      {"<X> IS1 <Y> {={ <M> n= <M> + 1 }=} -> <X> IS4 <M>", "a IS1 3",
       "-e #1:1:24: error: number segment: <M> is bound by nothing before it\n"},
      // bound by a later antecedent only
      {"<X> IS1 <Y> {?{ <Z> > 1 }?} -> <Y> IS2 <Z> -> <X> IS3 <Z>", "a IS1 3",
       "-e #1:1:17: error: number segment: <Z> is bound by nothing before it\n"},
      // a later comparison is looked at only when the ones before it hold
      {"<X> IS1 <Y> {?{ <Y> > 5 ; <W> > 0 }?} -> <X> IS4 <Y>", "a IS1 3",
       "-e #1:1:27: warning: <W> is bound by nothing before it\n"},
      {"<X> IS1 <Y> {?{ 1 > 2 ; <W> > 0 }?} -> <X> IS4 <Y>", "a IS1 3",
       "-e #1:1:25: warning: <W> is bound by nothing before it\n"},
      // a consequent keeps a variable that nothing binds
      {"<X> IS1 <Y> -> <X> IS4 <Z>", "a IS1 3",
       "-e #1:1:24: warning: <Z> is bound by no antecedent or transform\n"},
      {"<X> IS1 <Y> {={ <M> n= <Y> + 1 }=} {?{ <M> > 1 }?} -> <X> IS4 <M>", "a IS1 3", ""},
  };
  for (const auto& c : cases) {
    const std::string rule = c.rule + " \u25CA";
    const Ran checked = tell("--check -e " + shell_word(rule));
    EXPECT_EQ(checked.err, c.err) << c.rule;
    const bool error = c.err.find(": error: ") != std::string::npos;
    EXPECT_EQ(checked.status, error ? 1 : 0) << c.rule;
    // the check says error exactly where telling stops
    const Ran told = tell("-e " + shell_word(rule + " " + c.fact + " \u25CA"));
    EXPECT_EQ(told.status, error ? 1 : 0) << c.rule << told.err;
    if (error) {
      const std::string stop = c.err.substr(c.err.find(": error: ") + 9);
      EXPECT_THAT(told.err, EndsWith(":\n" + stop.substr(0, stop.find(':')) + "\n")) << c.rule;
    }
  }
  // nothing more after an error in a sentence: a fact that does not read binds nothing, and
  // the next sentence is checked afresh
  const Ran after = tell(
      "--check -e " +
      shell_word(
          "<A> HAS1 <B> -> <B> IS2 <A> \u25CA "
          "<X> IS1 <Y> {={ <M> n = 1 }=} {?{ <M> > <N> }?} -> <X> IS2 <M> ; <X> IS3 <Z> \u25CA "
          "<X> IS1 <Y> {={ <M> n= <T> + 1 * 2 }=} -> <X> IS2 <Z> \u25CA "
          "<X> IS1 <Y> -> <X> IS4 <Z> \u25CA"));
  EXPECT_EQ(after.status, 1);
  EXPECT_EQ(after.err,
            "-e #1:1:5: error: fact pairset\n"
            "-e #1:1:5: help: \"HAS1\" is no relation: a relation is IS or ISA followed by digits, "
            "as IS1 or ISA2\n"
            "-e #1:1:47: error: These do not seem like transforms: \"<M> n = 1\"\n"
            "-e #1:1:133: error: number segment: <T> is bound by nothing before it\n"
            "-e #1:1:189: warning: <Z> is bound by no antecedent or transform\n");
}

TEST_F(TellProgram, ChecksTheExamplesClean) {
  for (const char* example : {"closure.kb", "conditions.kb", "transforms.kb", "output.kb"}) {
    const Ran ran = tell("--check " + shell_word(examples + "/" + example));
    EXPECT_EQ(ran.status, 0) << example << ran.err;
    EXPECT_EQ(ran.out, "") << example;
    EXPECT_EQ(ran.err, "") << example;
  }
  // warnings alone leave the status 0
  const Ran warned = tell("--check -e '<X> IS1 <Y> -> <X> IS2 <Z> \u25CA'");
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "-e #1:1:24: warning: <Z> is bound by no antecedent or transform\n");
  // a parse stopped inside reports its place in the same form
  const Ran deep =
      tell("--check -e " + shell_word("<X> IS1 <Y> {={ <M> n= " + std::string(2000, '(') +
                                      "1 }=} -> "
                                      "<X> IS2 <M> \u25CA"));
  EXPECT_EQ(deep.status, 1);
  EXPECT_EQ(deep.err, "-e #1:1:24: error: nesting too deep\n");
  EXPECT_EQ(tell("--check --ask 'a IS1 b' -e 'a IS1 b \u25CA'").status, 1);
}

TEST_F(TellProgram, ChecksWithTheSameStatusWhenStandardErrorRefusesTheDiagnostics) {
  for (const char* refused : {"2>/dev/full", "2>&-"}) {
    EXPECT_EQ(tell("--check -e 'dog HAS1 tail \u25CA' " + std::string(refused)).status, 1)
        << refused;
    EXPECT_EQ(tell("--check -e '<X> IS1 <Y> -> <X> IS2 <Z> \u25CA' " + std::string(refused)).status,
              0)
        << refused;
  }
}

TEST_F(TellProgram, HelpShowsAnExampleThatRunsAsShown) {
  const Ran help = tell("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: taxoprobe-tell [OPTIONS] [FILE...]"));
  EXPECT_THAT(help.out, HasSubstr("-e,--tell TEXT"));
  // the example of the help text, run
  const Ran example = tell(
      "-e '<X> IS1 <Y> -> <Y> IS1 <Z> -> {<{ <X> IS1 <Z> }>} \u25CA' "
      "-e 'dog IS1 mammal \u25CA mammal IS1 animal \u25CA'");
  EXPECT_THAT(help.out, HasSubstr(example.out));
  EXPECT_EQ(example.out, "ADDING FACT: dog IS1 animal\n");
  EXPECT_THAT(help.out, HasSubstr("docs/language.md"));
  // and the example of a question
  EXPECT_THAT(help.out, HasSubstr("--ask PATTERN"));
  const Ran asked = tell("--ask '<X> IS1 animal' -e 'dog IS1 animal \u25CA cat IS1 animal \u25CA'");
  EXPECT_EQ(asked.out, "dog IS1 animal\ncat IS1 animal\n");
  EXPECT_THAT(help.out, HasSubstr("  dog IS1 animal\n  cat IS1 animal\n"));
  // and of a check
  const Ran checked =
      tell("--check -e '<X> IS1 <N> {={ <M> n= <N> * 7 + 1 }=} -> <X> IS2 <M> \u25CA'");
  EXPECT_EQ(checked.err, "-e #1:1:32: warning: \"+ 1\" after the complete expression is ignored\n");
  EXPECT_THAT(help.out, HasSubstr("  " + checked.err));

  const Ran version = tell("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "0.1.0\n");
}

}  // namespace
}  // namespace taxoprobe
