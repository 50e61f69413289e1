// End-to-end tests of tools/plot: its help, a plot of batch lines from standard input and of
// a run of the built taxoprobe, and its refusal of input without batch lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "taxoprobe/tests/run_program.h"

namespace taxoprobe {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_run::Ran;

const std::string plot = EXAMPLES_DIR "/../tools/plot";

class PlotTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/taxoprobe-plot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs tools/plot with `args` in the directory, standard input from `input`.
  Ran run(const std::string& args, const std::string& input = "") {
    std::ofstream(dir_ / ".stdin") << input;
    return testing_run::run("cd '" + dir_.string() + "' && TAXOPROBE='" TAXOPROBE_BIN "' " + plot +
                            " " + args + " <.stdin");
  }

  // The first bytes of `name` in the directory, empty when there is no such file.
  std::string head_of(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in ? head : "";
  }

  std::size_t files() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename() != ".stdin") ++n;
    }
    return n;
  }

  std::filesystem::path dir_;
};

const std::string png_magic = "\x89PNG\r\n\x1a\n";

TEST_F(PlotTool, HelpPrintsTheUsageAndWritesNoFile) {
  for (const std::string option : {"--help", "-h"}) {
    const Ran ran = run(option);
    EXPECT_EQ(ran.status, 0) << option;
    EXPECT_THAT(ran.out, StartsWith("usage: tools/plot [OUTPUT.png]")) << option;
    EXPECT_EQ(files(), 0u) << option;
  }
}

TEST_F(PlotTool, PlotsBatchLinesFromStandardInputAndFromARun) {
  // two batches of three sample lines, and the total line
  const std::string lines =
      "42 0.0018 126 0.0032\n82 0.0016 246 0.0026\n122 0.0022 366 0.0027\n"
      "168 0.0026 504 0.0027\n208 0.0019 624 0.0026\n248 0.0014 744 0.0029\n"
      "total time: 0.005617\n";
  const Ran piped = run("piped.png -", lines);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "plot: wrote piped.png\n");
  EXPECT_EQ(head_of("piped.png"), png_magic);

  const Ran ran = run("ran.png --facts 2 --rules 10 --samples 3 --report 3");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(head_of("ran.png"), png_magic);
}

TEST_F(PlotTool, RefusesInputWithoutBatchLines) {
  const Ran ran = run("none.png -", "total time: 1\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_THAT(ran.err, HasSubstr("plot: no batch lines to plot"));
  EXPECT_EQ(files(), 0u);
}

}  // namespace
}  // namespace taxoprobe
