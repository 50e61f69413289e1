// Runs the examples of the language reference, docs/language.md, against the built
// taxoprobe-tell: every ```console block holds commands ("$ taxoprobe-tell ...", continued
// over lines ending in "\") each followed by what it prints, standard output and error
// together, and optionally by "$ echo $?" and its exit status. In a transcript of a session,
// the lines after a prompt ("> ", or "... " while a sentence goes on) are what is typed: they
// are its standard input, and the session, not on a terminal, prints no prompts. An example
// must end with its status, else 0, and print those lines; their order is compared as the
// program's output order is promised, that is not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "taxoprobe/tests/run_program.h"

namespace taxoprobe {
namespace {

using testing_run::lines;

const std::string program = TELL_BIN;
const std::string reference = EXAMPLES_DIR "/../docs/language.md";

struct Example {
  std::string command;  // as written, without the "$ "
  std::vector<std::string> printed;
  int status = 0;
  std::string typed;  // the lines typed to a session, each with its line feed
};

// The prompts of a session, before what is typed.
constexpr std::string_view prompts[] = {"> ", "... "};

// The examples of every ```console block of `text`, in order.
std::vector<Example> examples_in(const std::string& text) {
  std::vector<Example> examples;
  bool in_block = false;
  bool status_next = false;  // the line after "$ echo $?" is the status of the example before
  for (const std::string& line : lines(text)) {
    if (!in_block) {
      in_block = line == "```console";
      continue;
    }
    if (line == "```") {
      in_block = false;
    } else if (line == "$ echo $?" && !examples.empty()) {
      status_next = true;
    } else if (status_next) {
      examples.back().status = std::stoi(line);
      status_next = false;
    } else if (line.starts_with("$ ")) {
      examples.push_back({line.substr(2), {}, 0, {}});
    } else if (!examples.empty() && examples.back().command.ends_with("\\")) {
      examples.back().command.pop_back();
      examples.back().command += " " + line.substr(line.find_first_not_of(' '));
    } else if (!examples.empty()) {
      Example& example = examples.back();
      const auto prompt = std::find_if(std::begin(prompts), std::end(prompts),
                                       [&](std::string_view p) { return line.starts_with(p); });
      if (prompt == std::end(prompts)) {
        example.printed.push_back(line);
      } else {
        example.typed += line.substr(prompt->size()) + "\n";
      }
    }
  }
  return examples;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(LanguageReference, EveryExamplePrintsWhatItShows) {
  std::ifstream in(reference);
  ASSERT_TRUE(in) << reference;
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<Example> examples = examples_in(text.str());
  // a reference without runnable examples, or a block this reader misses, must not pass
  ASSERT_GE(examples.size(), 15u);
  // and one that shows a failure, so that the status is read
  ASSERT_TRUE(std::any_of(examples.begin(), examples.end(),
                          [](const Example& e) { return e.status != 0; }));
  const std::string name = "taxoprobe-tell ";
  const std::string typed = testing::TempDir() + "/language_doc_typed";
  std::size_t sessions = 0;
  for (const Example& example : examples) {
    ASSERT_TRUE(example.command.starts_with(name)) << example.command;
    std::ofstream(typed, std::ios::binary) << example.typed;
    sessions += example.typed.empty() ? 0 : 1;
    const testing_run::Ran ran = testing_run::run(
        "(" + program + " " + example.command.substr(name.size()) + " <" + typed + " 2>&1)");
    EXPECT_EQ(ran.status, example.status) << example.command;
    EXPECT_EQ(sorted(lines(ran.out)), sorted(example.printed)) << example.command;
  }
  EXPECT_GE(sessions, 1u) << "no transcript of a session";
  std::remove(typed.c_str());
}

}  // namespace
}  // namespace taxoprobe
