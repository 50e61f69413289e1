// taxoprobe-tell's session: its pieces (where a sentence ends, how :save writes a telling,
// what Tab completes) and whole sessions driven by a script on standard input, each with
// the exact output it must print, standard output and error together. The terminal's side,
// prompts, editing and Ctrl-C, is tested in session_terminal_test.sh.
#include "taxoprobe/src/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "taxoprobe/src/editor.h"
#include "taxoprobe/tests/run_program.h"

namespace taxoprobe {
namespace {

using ::testing::MatchesRegex;

// Checks an interactive session at three depths. The first tests call its pieces directly, such as
// ends_sentence and as_one_telling. ScriptedSession then runs the program named by TELL_BIN to its
// end on a prepared input file and compares all it printed. PipedSession keeps both pipes open
// between lines, so it can also see when output arrives, which a finished run cannot show. The
// expected texts hold exact line and column numbers, so adding or removing an input line shifts
// the positions expected after it.
const std::string program = TELL_BIN;

// The rule is about the text alone: after trailing blanks are passed over, the line has to end
// with the lozenge or with "<>". The "->" case shows that a closing ">" is not enough, and a
// comment after the terminator leaves the sentence open. The cases "<", ">" and "" are shorter
// than the two bytes of "<>".
TEST(SessionLines, ASentenceEndsWithItsTerminator) {
  const struct {
    std::string_view line;
    bool ends;
  } cases[] = {
      {"dog IS1 mammal \u25CA", true},
      {"dog IS1 mammal <>", true},
      {"dog IS1 mammal <>  \t\r", true},  // blanks after it, a carriage return too
      {"dog IS1 mammal\u25CA", true},
      {"<X> IS1 <Y> ->", false},
      {"dog IS1 mammal", false},
      {"dog IS1 mammal \u25CA /* done */", false},
      {"<", false},
      {">", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ends_sentence(c.line), c.ends) << c.line;
}

// A line feed that follows a finished sentence becomes one space, and other line feeds stay. In
// the third case "<>" has two blanks after it, so the joined text has three before "<X>", while
// the break after "->" is kept. The last case turns a final line feed into a space as well.
TEST(SessionLines, ASavedTellingEndsASentenceOnlyOnItsLastLine) {
  const struct {
    std::string_view text;
    std::string_view saved;
  } cases[] = {
      {"dog IS1 mammal \u25CA", "dog IS1 mammal \u25CA"},
      // typed over lines: no line but the last ends a sentence, nothing changes
      {"<X> IS1 <Y> ->\n  <X> IS2 <Y> <>", "<X> IS1 <Y> ->\n  <X> IS2 <Y> <>"},
      // a source of several lines is joined where a sentence ends
      {"a IS1 b \u25CA\nb IS1 c <>  \n<X> IS1 <Y> ->\n<Y> IS1 <X> \u25CA",
       "a IS1 b \u25CA b IS1 c <>   <X> IS1 <Y> ->\n<Y> IS1 <X> \u25CA"},
      {"a IS1 b \u25CA\n", "a IS1 b \u25CA "},
  };
  for (const auto& c : cases) {
    const std::string saved = as_one_telling(c.text);
    EXPECT_EQ(saved, c.saved) << c.text;
    // read back as the session gathers lines: the last line alone ends a sentence
    std::istringstream in(saved);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Writing i + 1 < size, not i < size - 1, keeps the bound from wrapping round when there are
    // no lines.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      EXPECT_FALSE(ends_sentence(lines[i])) << c.text;
  }
}

// An empty word means there is nothing to complete: after a blank, on an empty line, or inside a
// variable as in "<Y". A leading "?" is not part of the word, but the colon of a command is, so
// ":l" can be matched against names that begin with a colon.
TEST(SessionCompletion, TabCompletesTheWordBeforeTheCursor) {
  const struct {
    std::string_view before;
    std::string_view word;
  } cases[] = {
      {":he", ":he"},          {"  :l", ":l"}, {":why-n", ":why-n"}, {":load ex", "ex"},
      {"?dog IS1 ma", "ma"},   {"?do", "do"},  {"dog IS", "IS"},     {"<X> IS1 <Y", ""},
      {"dog IS1 mammal ", ""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(word_before(c.before), c.word) << c.before;
  const std::vector<std::string> names = {"dog", "dogs", "doe", "mammal", "IS1", "IS12"};
  // Matches keep the order of the names given, so "dogs" comes before "doe". A name equal to the
  // word is left out, as the next check shows: "dog" offers only "dogs".
  EXPECT_EQ(completions_of("do", names), (std::vector<std::string>{"dog", "dogs", "doe"}));
  EXPECT_EQ(completions_of("dog", names), (std::vector<std::string>{"dogs"}));
  EXPECT_EQ(completions_of("IS1", names), (std::vector<std::string>{"IS12"}));
  EXPECT_TRUE(completions_of("cat", names).empty());
  EXPECT_EQ(common_prefix({"dog", "dogs", "doe"}), "do");
  EXPECT_EQ(common_prefix({"dogs", "dog"}), "dog");
  EXPECT_EQ(common_prefix({"mammal"}), "mammal");
  EXPECT_EQ(completions_of(":l", command_names()), (std::vector<std::string>{":list", ":load"}));
}

// The environment belongs to the whole test process, so both variables are put back at the end.
// The checks in between are EXPECT, not ASSERT, because a failing ASSERT would return before that
// happens.
TEST(SessionCompletion, HistoryLivesUnderTheStateDirectory) {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // The values are copied because the setenv calls below may invalidate the pointers getenv
  // returned. Afterwards the pointers serve only to tell whether a variable was set.
  const std::string saved_state = state ? state : "";
  const std::string saved_home = home ? home : "";
  setenv("XDG_STATE_HOME", "/s", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(history_path(), "/s/taxoprobe/history");
  // A variable that is set but empty counts as unset, so the path falls back to the one under
  // HOME.
  setenv("XDG_STATE_HOME", "", 1);
  EXPECT_EQ(history_path(), "/h/.local/state/taxoprobe/history");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(history_path(), "/h/.local/state/taxoprobe/history");
  unsetenv("HOME");
  EXPECT_EQ(history_path(), std::nullopt);
  // Nothing needs doing for a variable that was unset at the start, since both have been unset by
  // now.
  if (state) setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
  if (home) setenv("HOME", saved_home.c_str(), 1);
}

// Sessions run in a directory of their own, standard input from a file, standard output
// and error together.
class ScriptedSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/taxoprobe-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // The stream is a temporary that closes at the end of the statement, so the content is on file
  // before a program is started to read it.
  void write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison in the caller.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The inner 2>&1 sends the program's errors to `out` in the order they were written; the
  // redirection that run() appends applies to the whole subshell, so `err` gets only what the
  // shell itself reports. `args` is parsed by the shell and needs its own quotes. Because of the
  // cd, files are named without a directory in the expected messages, and TELL_BIN must be a path
  // that still resolves from there. Each call overwrites the file "input".
  testing_run::Ran session(const std::string& args, const std::string& input) {
    write("input", input);
    return testing_run::run("(cd '" + dir_ + "' && " + program + " -i " + args + " <input 2>&1)");
  }

  std::string dir_;
};

// The rule of the closure, typed over two lines.
const std::string closure = "<X> IS1 <Y> ->\n  <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n";

// The cases share the two files written here but no knowledge, since each one starts a new process
// with an empty knowledge base.
TEST_F(ScriptedSession, EveryCommandPrintsWhatItShould) {
  write("facts.kb", "dog IS1 mammal \u25CA\nmammal IS1 animal \u25CA\n");
  write("wrong.kb", "dog HAS1 tail \u25CA\n");
  const struct {
    std::string name;
    std::string args;
    std::string input;
    // A fact stays stored even when a rule it sets off fails. In the case with "<N> - 5", "rex IS1
    // 7" gives 7 - 5 = 2 and stores "rex IS2 2"; "rex IS1 3" gives -2, which does not parse, yet
    // ":list" still shows "rex IS1 3" and counts 3 facts.
    std::string output;
  } cases[] = {
      {"a rule over two lines, then facts and questions", "",
       closure + "dog IS1 mammal \u25CA\nmammal IS1 animal <>\n?dog IS1 <Y>\n:ask <X> IS1 animal\n",
       "dog IS1 mammal\ndog IS1 animal\n2 answers\nmammal IS1 animal\ndog IS1 animal\n2 answers\n"},
      {"a question without answers, one with one", "",
       "dog IS1 mammal \u25CA\n?cat IS1 <Y>\n?  <X> IS1 mammal\n",
       "0 answers\ndog IS1 mammal\n1 answer\n"},
      {"the telling order is the typing order: a rule misses the facts before it", "",
       "dog IS1 mammal \u25CA\n<X> IS1 mammal -> <X> ISA1 pet \u25CA\ncat IS1 mammal \u25CA\n"
       "?<X> ISA1 pet\n",
       "cat ISA1 pet\n1 answer\n"},
      {"several sentences on a line are one telling, its rules first", "",
       "dog IS1 mammal \u25CA <X> IS1 mammal -> <X> ISA1 pet \u25CA\n?<X> ISA1 pet\n",
       "dog ISA1 pet\n1 answer\n"},
      {"errors in the middle, placed at their lines; the session goes on", "",
       closure + "dog IS1 mammal \u25CA\n\ndog HAS1 tail \u25CA\nmammal IS1 animal \u25CA\n"
                 "a IS1 b \u25CA \u25CA\n?dog IS1 <Y>\n?dog IS <Y>\n",
       "taxoprobe-tell: <input>:5:1: in the fact \"dog HAS1 tail \u25CA\":\nfact pairset\n"
       "help: \"HAS1\" is no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2\n"
       "taxoprobe-tell: Parsing problem!  --> <input>:7:11\n  |\n7 | a IS1 b \u25CA \u25CA\n"
       "  |           ^---\n  |\n  = expected EOI or fact\n"
       "dog IS1 mammal\ndog IS1 animal\n2 answers\n"
       "taxoprobe-tell: <input>:9:2: in the pattern \"dog IS <Y>\":\nfact pairset\n"},
      {"an error while a rule fires names the rule's line and what set it off", "",
       "<X> IS1 <N> {={ <M> n= <N> - 5 }=}\n  -> <X> IS2 <M> \u25CA\nrex IS1 7 \u25CA\nrex IS1 3 "
       "\u25CA\n"
       ":list\n",
       "taxoprobe-tell: <input>:1:1: in the rule \"<X> IS1 <N> {={ <M> n= <N> - 5 }=}\u240A  -> "
       "<X> "
       "IS2 <M> \u25CA\", set off by the fact \"rex IS1 3\":\nThis substituted fact does not "
       "parse: "
       "\"rex IS2 -2\"\n\nerr:  --> 1:9\n  |\n1 | rex IS2 -2\n  |         ^---\n  |\n"
       "  = expected var or v_name\n"
       "rex IS1 7\nrex IS2 2\nrex IS1 3\n3 facts\n"},
      {"output sections print as they fire", "",
       "<X> IS1 <Y> -> {<{ <Y> IS9 <X> }>} \u25CA\nanna IS1 ben \u25CA\n",
       "ADDING FACT: ben IS9 anna\n"},
      {"the end of the input in the middle of a sentence tells what is there", "",
       "dog IS1 mammal \u25CA\n<X> IS1 <Y> ->\n  <Y> IS1",
       "taxoprobe-tell: Parsing problem!  --> <input>:3:3\n  |\n3 |   <Y> IS1\n  |   ^---\n"
       "  |\n  = expected antecedents\n"},
      {":list, on nothing and on facts", "",
       ":list\ndog IS1 mammal \u25CA\ncat IS1 mammal \u25CA\n:list\n",
       "0 facts\ndog IS1 mammal\ncat IS1 mammal\n2 facts\n"},
      {":check: the sentence being typed as it grows, a file, a clean file, and nothing typed", "",
       "dog IS1 mammal \u25CA\n<X> IS1 <Y> {?{ <Y> >> 3 }?} ->\n:check\n  <X> IS3 <Y>\n:check\n"
       "\u25CA\n:check wrong.kb\n:check facts.kb\n:check\n:check none.kb\n",
       "<input>:2:32: error: Parsing problem! expected fact\n"
       "<input>:3:3: error: Parsing problem! expected antecedents\n"
       "<input>:3:3: help: every sentence ends with \u25CA or <>, the last one too\n"
       "wrong.kb:1:5: error: fact pairset\nwrong.kb:1:5: help: \"HAS1\" is no relation: a relation "
       "is IS or ISA followed by digits, as IS1 or ISA2\nno problems\n"
       "taxoprobe-tell: <input>:9: :check checks the sentence being typed, and none is: :check "
       "FILE checks a file\n"
       "taxoprobe-tell: <input>:10: cannot check \"none.kb\": No such file or directory\n"},
      {":load tells a file line by line, placing its errors in it", "",
       closure + ":load facts.kb\n:load wrong.kb\n:load none.kb\n?dog IS1 <Y>\n",
       "taxoprobe-tell: wrong.kb:1:1: in the fact \"dog HAS1 tail \u25CA\":\nfact pairset\n"
       "help: \"HAS1\" is no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2\n"
       "taxoprobe-tell: <input>:5: cannot load \"none.kb\": No such file or directory\n"
       "dog IS1 mammal\ndog IS1 animal\n2 answers\n"},
      {":trace announces stored facts while it is on", "",
       ":trace\n:trace on\n:trace\ndog IS1 mammal \u25CA\n:trace off\ncat IS1 mammal "
       "\u25CA\n:trace\n",
       "trace off\ntrace on\n[info] taxoprobe::kb: ADDING FACT: dog IS1 mammal\ntrace off\n"},
      {":quit ends the session; what follows is not read", "",
       "dog IS1 mammal \u25CA\n:quit\n?dog IS1 <Y>\n", ""},
      {"commands used wrongly", "",
       ":frob\n:list all\n:ask\n:load\n:save\n:trace maybe\n:quit now\n",
       "taxoprobe-tell: <input>:1: unknown command \":frob\"; :help lists the commands\n"
       "taxoprobe-tell: <input>:2: :list takes no argument\n"
       "taxoprobe-tell: <input>:3: :ask needs a pattern\n"
       "taxoprobe-tell: <input>:4: :load needs a file\n"
       "taxoprobe-tell: <input>:5: :save needs a file\n"
       "taxoprobe-tell: <input>:6: :trace takes on or off, not \"maybe\"\n"
       "taxoprobe-tell: <input>:7: :quit takes no argument\n"},
      {"sources on the command line are told first, a failing one does not stop the session",
       "-e 'a IS1 b \u25CA c HAS1 d \u25CA' facts.kb --ask '<X> IS1 <Y>'", "?<X> IS1 <Y>\n",
       "taxoprobe-tell: -e #1:1:11: in the fact \"c HAS1 d \u25CA\":\nfact pairset\n"
       "help: \"HAS1\" is no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2\n"
       "a IS1 b\ndog IS1 mammal\nmammal IS1 animal\n3 answers\n"
       "a IS1 b\ndog IS1 mammal\nmammal IS1 animal\n3 answers\n"},
      {"a line that is not UTF-8 is dropped", "",
       "dog IS1 m\xFF"
       "ammal \u25CA\n:list\n",
       "taxoprobe-tell: <input>:1:10: not valid UTF-8: byte 0xFF; the line is dropped\n0 facts\n"},
  };
  for (const auto& c : cases) {
    const testing_run::Ran ran = session(c.args, c.input);
    // Failed tellings and wrong commands do not change the exit status: it is 0 for the error
    // cases too.
    EXPECT_EQ(ran.status, 0) << c.name;
    EXPECT_EQ(ran.out, c.output) << c.name;
  }
}

TEST_F(ScriptedSession, HelpNamesEveryCommand) {
  const testing_run::Ran ran = session("", ":help\n");
  EXPECT_EQ(ran.status, 0);
  for (const std::string& name : command_names()) {
    // The line feed before and the blank after make the name a whole word at the start of a line,
    // so ":why-n" cannot stand in for ":why". Since the names come from command_names(), a command
    // added there without a line of help fails here.
    EXPECT_NE(ran.out.find("\n" + name + " "), std::string::npos) << name << " in\n" << ran.out;
  }
}

TEST_F(ScriptedSession, StatsCountFactsAndRules) {
  const testing_run::Ran before = session("", ":stats\n");
  // MatchesRegex has to match the whole output, so an extra line fails. Only the memory and the
  // time are left open, as they differ from run to run.
  EXPECT_THAT(before.out, MatchesRegex("stored facts: 0\n"
                                       "told rules: 0 \\(each waits for the facts its "
                                       "antecedents ask for\\)\n"
                                       "memory: [0-9,]+ kB resident\n"
                                       "last telling: none yet\n"));
  const testing_run::Ran after = session("", closure + "a IS1 b \u25CA b IS1 c \u25CA\n:stats\n");
  // Two facts are told and the closure adds the third, "a IS1 c".
  EXPECT_THAT(after.out, MatchesRegex("stored facts: 3\n"
                                      "told rules: 1 .*\n"
                                      "memory: [0-9,]+ kB resident\n"
                                      "last telling: [0-9]+\\.[0-9]{3} ms\n"));
}

TEST_F(ScriptedSession, SaveThenLoadGivesTheSameKnowledgeBase) {
  // the order of tellings matters (a rule misses earlier facts), a telling that failed half
  // way stored what it stored, and a source of several lines is one telling
  write("source.kb", "b IS1 c \u25CA\n<X> IS1 c -> <X> ISA1 near \u25CA\n");
  const std::string typed =
      "dog IS1 mammal \u25CA\n"
      "<X> IS1 <Y> ->\n  <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA\n"
      "mammal IS1 animal \u25CA x IS1 y \u25CA bad HAS1 fact \u25CA never IS1 told \u25CA\n"
      "<X> IS1 animal -> <X> ISA1 beast <>\n"
      "a IS1 b \u25CA\n"
      "cat HAS1 tail \u25CA\n"
      ":save saved.kb\n:list\n";
  const testing_run::Ran first = session("source.kb", typed);
  // "dog IS1 animal" is absent because "dog IS1 mammal" was told before the closure, and no beast
  // appears because "mammal IS1 animal" came before that rule. "a IS1 b" is told after the
  // closure, finds the stored "b IS1 c" and gives "a IS1 c", which in turn sets off the rule from
  // source.kb and gives "a ISA1 near".
  const std::string listed =
      "b IS1 c\nb ISA1 near\ndog IS1 mammal\nmammal IS1 animal\nx IS1 y\na IS1 b\na IS1 c\n"
      "a ISA1 near\n8 facts\n";
  EXPECT_EQ(
      first.out,
      "taxoprobe-tell: <input>:4:31: in the fact \"bad HAS1 fact \u25CA\":\nfact pairset\n"
      "help: \"HAS1\" is no relation: a relation is IS or ISA followed by digits, as IS1 or ISA2\n"
      "taxoprobe-tell: <input>:7:1: in the fact \"cat HAS1 tail \u25CA\":\nfact pairset\n"
      "help: \"HAS1\" is no relation: a relation is IS or ISA followed by digits, as IS1 or "
      "ISA2\n" +
          listed);
  // a new session: the load tells the telling that failed half way again, failing as it did
  const testing_run::Ran second = session("", ":load saved.kb\n:list\n");
  EXPECT_EQ(second.out,
            "taxoprobe-tell: saved.kb:5:31: in the fact \"bad HAS1 fact \u25CA\":\nfact pairset\n"
            "help: \"HAS1\" is no relation: a relation is IS or ISA followed by digits, as IS1 or "
            "ISA2\n" +
                listed)
      << read("saved.kb");
}

TEST_F(ScriptedSession, TellsALargeFileInPiecesAsItTellsItWhole) {
  // facts of earlier pieces set off a rule of a later one; a failing fact stops the telling
  std::string content;
  for (int i = 0; i < 30; ++i)
    content += "n" + std::to_string(i) + " IS1 c" + std::to_string(i) + " \u25CA\n";
  content += "<X> IS1 <Y> -> <X> ISA1 <Y> \u25CA\n";
  for (int i = 30; i < 60; ++i) content += "n" + std::to_string(i) + " IS1 c \u25CA\n";
  content += "cat HAS1 tail \u25CA\nnever IS1 told \u25CA\n";
  write("big.kb", content);
  const std::string typed = ":save saved.kb\n:list\n";
  // `env` goes straight before the program's name, where the shell takes it as a variable for that
  // one command; an empty string leaves the default size in force.
  const auto run = [&](const std::string& env) {
    write("input", typed);
    return testing_run::run("(cd '" + dir_ + "' && " + env + " " + program +
                            " -i big.kb <input 2>&1)");
  };
  const testing_run::Ran whole = run("");
  // Read before the second run, which writes its own saved.kb over this one.
  const std::string saved = read("saved.kb");
  const testing_run::Ran pieces = run("TAXOPROBE_WHOLE_SOURCE_BYTES=64");
  EXPECT_EQ(pieces.out, whole.out);
  EXPECT_EQ(read("saved.kb"), saved);
  // The whole file is saved, including the sentences from the failure on. Every line of it ends a
  // sentence, so it becomes a single line; its last line feed turns into a space and the save adds
  // a new one.
  EXPECT_EQ(saved, as_one_telling(content) + "\n");
  EXPECT_THAT(whole.out, ::testing::HasSubstr(
                             "taxoprobe-tell: big.kb:62:1: in the fact \"cat HAS1 tail \u25CA\""));
  // n0 is told 30 lines before the rule, so in the run by pieces this fact shows that a later rule
  // still reaches facts of the same file told earlier.
  EXPECT_THAT(whole.out, ::testing::HasSubstr("\nn0 ISA1 c0\n"));
  EXPECT_THAT(whole.out, ::testing::EndsWith("\n120 facts\n"));
}

// taxoprobe-tell -i driven as a program drives it: its standard input a pipe that stays open,
// standard output and error into one pipe that is read after each line sent.
class PipedSession {
 public:
  // `in` carries what the session reads and `out` what it prints. If a pipe cannot be made, pid_
  // stays -1 and started() reports it.
  explicit PipedSession(const char* log_level) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      // The child must not keep in[1]: while it held a write end of its own standard input, it
      // would never see that input end, and finish() would wait for ever. The copies made by dup2
      // stay open.
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      setenv("SPDLOG_LEVEL", log_level, 1);
      // The cast is needed because execl takes variable arguments, where a bare nullptr would not
      // be passed as a char pointer.
      execl(program.c_str(), program.c_str(), "-i", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process, which exit would run and flush a second time.
      _exit(127);
    }
    close(in[0]);
    // With its own copy of the write end open, the parent would never read an end of file from the
    // session.
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  // Covers a test that returns early from a failed ASSERT: the child is still given its end of
  // input and waited for. finish() sets to_ to -1, so it does not run twice.
  ~PipedSession() {
    if (pid_ > 0 && to_ >= 0) finish();
  }

  // Tells only that the fork succeeded. A program that could not be executed shows later, as
  // status 127 from finish().
  bool started() const { return pid_ > 0; }

  // Sends `line` and a line feed.
  void send(const std::string& line) {
    const std::string text = line + "\n";
    // A failed ASSERT returns from send() alone; the calling test goes on.
    ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // What the session prints from now on, until `size` bytes have come or none come for 10 s.
  std::string read(std::size_t size) {
    std::string got;
    while (got.size() < size) {
      pollfd ready = {from_, POLLIN, 0};
      if (poll(&ready, 1, 10'000) != 1) break;
      char buffer[4096];
      // The :: is needed, since the member read() hides the system call.
      const ssize_t n = ::read(from_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Ends the input; what the session prints after it, and its exit status.
  std::pair<std::string, int> finish() {
    close(to_);
    to_ = -1;
    std::string rest;
    char buffer[4096];
    for (ssize_t n; (n = ::read(from_, buffer, sizeof buffer)) > 0;) rest.append(buffer, n);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
    return {rest, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  pid_t pid_ = -1;
  // The test's ends of the two pipes: to_ is open until finish() closes it and marks that with -1,
  // and from_ is closed there as well.
  int to_ = -1;
  int from_ = -1;
};

// What each line typed to a session prints reaches a pipe when that line is done, while the
// session goes on waiting for the next: the log records and output of a telling, answers,
// listings, errors.
TEST(PipedSessionOutput, EachLinesLinesComeWhenItIsDone) {
  // The log record of a fact comes before the output of the rule that fact sets off, and a telling
  // of two facts finishes the first before it records the second. "c IS2 d" has a record only,
  // since the rule asks for IS1.
  const std::string record = "[info] taxoprobe::kb: ADDING FACT: ";
  const struct {
    std::string line;
    std::string printed;
  } steps[] = {
      {"<X> IS1 <Y> -> {<{ <X> IS1 <Y> }>} \u25CA", ""},
      {"a IS1 b \u25CA", record + "a IS1 b\nADDING FACT: a IS1 b\n"},
      {"?a IS1 <X>", "a IS1 b\n1 answer\n"},
      {"b IS1 c \u25CA c IS2 d \u25CA",
       record + "b IS1 c\nADDING FACT: b IS1 c\n" + record + "c IS2 d\n"},
      {":list", "a IS1 b\nb IS1 c\nc IS2 d\n3 facts\n"},
      {":trace", "trace on\n"},
      {":frob", "taxoprobe-tell: <input>:7: unknown command \":frob\"; :help lists the commands\n"},
  };
  // The level "info" is what makes the "[info]" records expected above appear.
  PipedSession session("info");
  ASSERT_TRUE(session.started());
  for (const auto& step : steps) {
    session.send(step.line);
    // a line that prints nothing shows in the next one's read, as bytes too many
    if (!step.printed.empty()) {
      // Asking for exactly the expected number of bytes lets the read return as soon as they have
      // come. Output held back until the session ends would instead run into the timeout and come
      // up short.
      EXPECT_EQ(session.read(step.printed.size()), step.printed) << step.line;
    }
  }
  const auto [rest, status] = session.finish();
  // Anything the last step printed beyond its expected bytes and not yet read would turn up here.
  EXPECT_EQ(rest, "");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace taxoprobe
