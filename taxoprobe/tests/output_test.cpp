// Tests of the output buffers: what they write, in which order, when, and what a refused
// write leads to.
#include "taxoprobe/src/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace taxoprobe {
namespace {

// What has been written to the temporary file `file`, from its start.
std::string written(std::FILE* file) {
  std::string text;
  char buffer[4096];
  for (ssize_t n, at = 0; (n = pread(fileno(file), buffer, sizeof buffer, at)) > 0; at += n) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Two outputs to one file, each sent on before the other takes text, as standard output
// and standard error are with 2>&1.
struct SharedFile {
  std::FILE* file = std::tmpfile();
  Output out{fileno(file), &err};
  Output err{fileno(file), &out};
  ~SharedFile() { std::fclose(file); }
};

TEST(Output, HoldsWhatIsPrintedUntilItIsSentOn) {
  auto shared = std::make_unique<SharedFile>();
  shared->out.print("a\n");
  shared->out.print({"b", " c", "\n"});
  EXPECT_EQ(written(shared->file), "");
  shared->out.send();
  EXPECT_EQ(written(shared->file), "a\nb c\n");
  shared->out.send();
  EXPECT_EQ(written(shared->file), "a\nb c\n");
}

// The lines of two outputs into one file stand in the order they were printed, also lines
// longer than a buffer and lines enough to fill several.
TEST(Output, KeepsTheOrderOfTwoOutputsIntoOneFile) {
  const std::string long_line = std::string(100'000, 'x') + "\n";
  const struct {
    const char* name;
    std::vector<std::pair<bool, std::string>> prints;  // (to err, text)
  } cases[] = {
      {"alternating", {{false, "1\n"}, {true, "2\n"}, {false, "3\n"}, {true, "4\n"}}},
      {"runs", {{true, "1\n"}, {true, "2\n"}, {false, "3\n"}, {false, "4\n"}, {true, "5\n"}}},
      {"longer than a buffer", {{false, "1\n"}, {true, long_line}, {false, "2\n"}}},
      {"after a long line", {{true, long_line}, {true, "1\n"}, {false, long_line}}},
  };
  for (const auto& c : cases) {
    auto shared = std::make_unique<SharedFile>();
    std::string expected;
    for (const auto& [to_err, text] : c.prints) {
      (to_err ? shared->err : shared->out).print(text);
      expected += text;
    }
    shared->out.send();
    shared->err.send();
    EXPECT_TRUE(written(shared->file) == expected) << c.name;
  }
  // many short lines, several buffers' worth, each whole and in its place
  auto shared = std::make_unique<SharedFile>();
  std::string expected;
  for (int i = 0; i < 20'000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    (i % 7 == 0 ? shared->err : shared->out).print(line);
    expected += line;
  }
  shared->out.send();
  shared->err.send();
  EXPECT_TRUE(written(shared->file) == expected);
}

// A line of input text is shown as corrax::visible shows it, printable ASCII as it stands.
TEST(Output, ShowsALineOfInputVisibly) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"a IS1 b", "a IS1 b\n"},
      {"", "\n"},
      {"~ !", "~ !\n"},
      {"a\tb", "a\tb\n"},
      {"caf\u00e9 IS1 b", "caf\u00e9 IS1 b\n"},
      {"a\x1b[2J", "a\u241b[2J\n"},
      {"a\nb", "a\u240ab\n"},
      {"a\x7f", "a\u2421\n"},
      {"\xff", "\\x{ff}\n"},
  };
  for (const auto& c : cases) {
    auto shared = std::make_unique<SharedFile>();
    print_shown_line(shared->out, c.text);
    shared->out.send();
    EXPECT_EQ(written(shared->file), c.shown) << c.text;
  }
}

// The errno value last handed to the refusal handler, 0 for none.
int refused_with = 0;
void remember_refusal(int error) { refused_with = error; }

// A refused write calls the handler when it loses a text that is not to be lost, and only
// then; what it refused is dropped, not written again.
TEST(Output, CallsTheRefusalHandlerForALostTextThatCounts) {
  const std::string long_text(70'000, 'x');
  const struct {
    const char* path;
    std::vector<std::pair<std::string, IfLost>> prints;
    int refused;
  } cases[] = {
      {"/dev/full", {{"a\n", IfLost::stop}}, ENOSPC},
      {"/dev/full", {{"a\n", IfLost::pass}}, 0},
      {"/dev/full", {{"a\n", IfLost::pass}, {"b\n", IfLost::stop}}, ENOSPC},
      {"/dev/full", {{"a\n", IfLost::stop}, {"b\n", IfLost::pass}}, ENOSPC},
      {"/dev/full", {{long_text, IfLost::stop}}, ENOSPC},
      {"/dev/full", {{long_text, IfLost::pass}}, 0},
      {"/dev/null", {{"a\n", IfLost::stop}, {long_text, IfLost::stop}}, 0},
  };
  for (const auto& c : cases) {
    const int fd = open(c.path, O_WRONLY);
    ASSERT_GE(fd, 0) << c.path;
    auto output = std::make_unique<Output>(fd, nullptr);
    output->when_refused(&remember_refusal);
    refused_with = 0;
    for (const auto& [text, if_lost] : c.prints) output->print(text, if_lost);
    output->send();
    EXPECT_EQ(refused_with, c.refused) << c.path << " " << c.prints.size();
    // nothing is left to refuse again
    refused_with = 0;
    output->send();
    EXPECT_EQ(refused_with, 0) << c.path;
    close(fd);
  }
}

}  // namespace
}  // namespace taxoprobe
