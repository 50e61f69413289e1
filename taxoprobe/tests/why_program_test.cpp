// End-to-end tests of taxoprobe-tell --why and --why-not: the tree, its references and cuts,
// the other ways, the JSON document, the absences, and a derivation of ten thousand facts
// that prints in lines linear in its facts, in well under a second.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "taxoprobe/tests/run_program.h"

namespace taxoprobe {
namespace {

using ::testing::HasSubstr;
using testing_run::lines;
using testing_run::Ran;

// TELL_BIN must be defined as a string literal by the build. It goes into the command line
// unquoted, so a path with a space in it would be split into two words.
const std::string program = TELL_BIN;

// `text` as one word for /bin/sh.
std::string shell_word(const std::string& text) {
  // Inside single quotes the shell treats nothing as special except the closing quote, so each
  // quote in the text closes the word, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The arguments are pasted in as shell text, so callers quote their own patterns. This also lets a
// caller append a pipe, as the JSON test does.
Ran tell(const std::string& args) { return testing_run::run(program + " " + args); }

const std::string closure =
    "-e '<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA' "
    "-e 'a IS1 b \u25CA b IS1 c \u25CA c IS1 d \u25CA'";

// Labels restart at #1 for each fact that a pattern matches, as the depth 0 case shows. The depth
// limit cuts only derived facts: at depth 1, a IS1 c is left with a hint for the next query, while
// the told c IS1 d still shows its place.
TEST(WhyProgram, PrintsEachFactOnceAndNamesItByItsLabelAfterThat) {
  const struct {
    std::string args;
    std::string out;
  } cases[] = {
      {"--why 'a IS1 b'", "a IS1 b  #1\n  told at -e #2:1:1\n"},
      {"--why 'a IS1 d' --why-all",
       "a IS1 d  #1\n"
       "  by the rule at -e #1:1:1: <X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
       "  with <X> = a, <Y> = c, <Z> = d\n"
       "  <X> IS1 <Y> matched a IS1 c  #2\n"
       "    by the rule at -e #1:1:1: <X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
       "    with <X> = a, <Y> = b, <Z> = c\n"
       "    <X> IS1 <Y> matched a IS1 b  #3\n"
       "      told at -e #2:1:1\n"
       "    <Y> IS1 <Z> matched b IS1 c  #4\n"
       "      told at -e #2:1:11\n"
       "  <Y> IS1 <Z> matched c IS1 d  #5\n"
       "    told at -e #2:1:21\n"
       "  also derived 1 more way:\n"
       "  way 2:\n"
       "    by the rule at -e #1:1:1: <X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
       "    with <X> = a, <Y> = b, <Z> = d\n"
       "    <X> IS1 <Y> matched a IS1 b  #3, above\n"
       "    <Y> IS1 <Z> matched b IS1 d  #6\n"
       "      by the rule at -e #1:1:1: <X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
       "      with <X> = b, <Y> = c, <Z> = d\n"
       "      <X> IS1 <Y> matched b IS1 c  #4, above\n"
       "      <Y> IS1 <Z> matched c IS1 d  #5, above\n"},
      {"--why 'a IS1 d' --why-depth 1",
       "a IS1 d  #1\n"
       "  by the rule at -e #1:1:1: <X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
       "  with <X> = a, <Y> = c, <Z> = d\n"
       "  <X> IS1 <Y> matched a IS1 c  #2, not followed: --why 'a IS1 c'\n"
       "  <Y> IS1 <Z> matched c IS1 d  #3\n"
       "    told at -e #2:1:21\n"
       "  also derived 1 more way\n"},
      {"--why 'a IS1 <Y>' --why-depth 0",
       "a IS1 b  #1\n  told at -e #2:1:1\n"
       "a IS1 c  #1, not followed: --why 'a IS1 c'\n"
       "a IS1 d  #1, not followed: --why 'a IS1 d'\n"},
      {"--why 'z IS1 <Y>'", "no stored fact matches z IS1 <Y>\n"},
      {"--why-not 'a IS1 z' --why-not 'b IS1 c'",
       "why not a IS1 z:\n"
       "  the rule at -e #1:1:1: <X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
       "    could give it as <X> IS1 <Z> with <X> = a, <Z> = z\n"
       "    stops at antecedent 2: no stored fact matches \"b IS1 z\" with <X> = a, <Z> = z, "
       "<Y> = b\n"
       "why not b IS1 c:\n"
       "  it is stored: ask --why\n"},
  };
  // Each row is a separate run of the program. A pattern that matches nothing and a --why-not
  // about a stored fact are answers, not errors, so they too must exit with 0.
  for (const auto& c : cases) {
    const Ran ran = tell(closure + " " + c.args);
    EXPECT_EQ(ran.status, 0) << c.args << "\n" << ran.err;
    EXPECT_EQ(ran.out, c.out) << c.args;
  }
}

TEST(WhyProgram, JsonIsOneDocumentOfThePublishedShape) {
  // The second pattern matches nothing and must still appear, with an empty facts array. Nodes
  // form a flat list in which premises point to other nodes by id.
  const Ran ran = tell(closure + " --why 'a IS1 c' --why 'q IS1 <Y>' --why-format json");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "{\"why\": [\n"
            "  {\"pattern\": \"a IS1 c\", \"facts\": [\n"
            "    {\"fact\": \"a IS1 c\", \"nodes\": [\n"
            "      {\"id\": 0, \"fact\": \"a IS1 c\", \"way\": {\"told\": false, \"place\": "
            "{\"source\": \"-e #1\", \"line\": 1, \"column\": 1}, \"rule\": \"<X> IS1 <Y> -> <Y> "
            "IS1 <Z> -> <X> IS1 <Z> \u25CA\", \"bindings\": [{\"variable\": \"<X>\", \"value\": "
            "\"a\"}, {\"variable\": \"<Y>\", \"value\": \"b\"}, {\"variable\": \"<Z>\", \"value\": "
            "\"c\"}], \"premises\": [{\"antecedent\": \"<X> IS1 <Y>\", \"bindings\": "
            "[{\"variable\": \"<X>\", \"value\": \"a\"}, {\"variable\": \"<Y>\", \"value\": "
            "\"b\"}], \"node\": 1}, {\"antecedent\": \"<Y> IS1 <Z>\", \"bindings\": "
            "[{\"variable\": \"<Y>\", \"value\": \"b\"}, {\"variable\": \"<Z>\", \"value\": "
            "\"c\"}], \"node\": 2}]}, \"again\": 0},\n"
            "      {\"id\": 1, \"fact\": \"a IS1 b\", \"way\": {\"told\": true, \"place\": "
            "{\"source\": \"-e #2\", \"line\": 1, \"column\": 1}}, \"again\": 0},\n"
            "      {\"id\": 2, \"fact\": \"b IS1 c\", \"way\": {\"told\": true, \"place\": "
            "{\"source\": \"-e #2\", \"line\": 1, \"column\": 11}}, \"again\": 0}]}]},\n"
            "  {\"pattern\": \"q IS1 <Y>\", \"facts\": []}]}\n");
  // a reader of JSON reads it, cut and with every way too
  const Ran cut =
      tell(closure +
           " --why 'a IS1 d' --why-depth 1 --why-all --why-format json | python3 -c "
           "'import json,sys; d=json.load(sys.stdin); n=d[\"why\"][0][\"facts\"][0][\"nodes\"];"
           " print(len(n), [x[\"fact\"] for x in n if x.get(\"cut\")], len(n[0][\"others\"]))'");
  // The five nodes are a IS1 d, the premises a IS1 c and c IS1 d of its first way, and a IS1 b and
  // b IS1 d of its second. At depth 1 only the two derived premises are cut.
  EXPECT_EQ(cut.out, "5 ['a IS1 c', 'b IS1 d'] 1\n") << cut.err;
}

// The order of the -e arguments is the point: dog is stored before the rule and cat after it, so
// only cat sets the rule off.
TEST(WhyProgram, ARuleToldAfterItsFactsIsNamedPlainly) {
  const Ran ran = tell(
      "-e 'dog IS1 mammal \u25CA' -e '<X> IS1 mammal -> <X> ISA1 pet \u25CA' "
      "-e 'cat IS1 mammal \u25CA' --why-not 'dog ISA1 pet' --why 'cat ISA1 pet'");
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_THAT(ran.out, HasSubstr("cat ISA1 pet  #1\n  by the rule at -e #2:1:1:"));
  EXPECT_THAT(ran.out, HasSubstr("was never set off: every antecedent matches stored facts with "
                                 "<X> = dog, but \"dog IS1 mammal\", which matches the first, was "
                                 "stored before the rule was told"));
}

TEST(WhyProgram, APatternThatIsNoFactStopsBeforeAnythingIsTold) {
  // Exit status 1 with empty standard output shows that the pattern is rejected before any answer
  // is printed.
  const Ran ran =
      tell("-e '<X> IS1 <Y> -> {<{ <X> IS1 <Y> }>} \u25CA a IS1 b \u25CA' --why 'a HAS1 b'");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_THAT(ran.err, HasSubstr("--why #1: in the pattern \"a HAS1 b\""));
  const Ran xml = tell("--why 'a IS1 b' --why-format xml -e 'a IS1 b \u25CA'");
  EXPECT_EQ(xml.status, 1);
  EXPECT_THAT(xml.err, HasSubstr("--why-format: xml not in {text,json}"));
}

// Each step derives two facts from the two of the step before, so the tree without
// references would double at every step; 3,333 steps involve 10,001 facts.
TEST(WhyProgram, ADerivationOfTenThousandFactsPrintsInLinesLinearInItsFacts) {
  constexpr int steps = 3333;
  // This must be a writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/taxoprobe-why-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/ladder.kb";
  {
    // The inner block closes the stream, which flushes the file before the program reads it.
    std::ofstream out(path);
    // The rule comes first because facts stored before a rule do not set it off by themselves.
    // Both conclusions need the same three premises.
    out << "x IS2 <A> -> y IS2 <A> -> <A> IS1 <B> -> x IS2 <B> ; y IS2 <B> \u25CA\n";
    for (int i = 0; i < steps; ++i) out << "n" << i << " IS1 n" << i + 1 << " \u25CA\n";
    // The seeds come last, so no step can fire until both are stored, and then the whole ladder
    // follows.
    out << "x IS2 n0 \u25CA y IS2 n0 \u25CA\n";
  }
  const std::string fact = "x IS2 n" + std::to_string(steps);
  const auto start = std::chrono::steady_clock::now();
  const Ran ran = tell(shell_word(path) + " --why " + shell_word(fact));
  // The time covers process start, loading and deriving as well as printing.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Cleanup precedes the assertions so that a failed one leaves nothing in /tmp. The file goes
  // first, since rmdir needs an empty directory.
  std::remove(path.c_str());
  rmdir(dir);
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::size_t printed = lines(ran.out).size();
  // told facts take two lines, derived ones a head, the rule and the bindings; their
  // premises' lines are the heads of other facts or references
  const std::size_t facts = 3 * steps + 2;
  // No --why-depth is given, so this lower bound would catch a tree cut short by default.
  EXPECT_GT(printed, facts);
  // Roughly, 3,335 told facts at two lines, 6,665 derived ones at three and 9,996 references make
  // 36,661 lines, under the bound of 40,004.
  EXPECT_LT(printed, 4 * facts);
  // Line counts would miss indentation that grows with thousands of levels, so this checks that
  // deep lines carry their depth as a number.
  EXPECT_THAT(ran.out, HasSubstr("[depth 25] "));
  // Sanitizers slow the program, so only the time limit is skipped there.
  if (!testing_run::sanitized) {
    EXPECT_LT(seconds, 1.0);
  }
}

}  // namespace
}  // namespace taxoprobe
