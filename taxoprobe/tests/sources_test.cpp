// Tests of taxoprobe-tell's sources and options.
#include "taxoprobe/src/sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace taxoprobe {
namespace {

using Kind = Source::Kind;

// The sources of a command line given without the program name.
std::vector<Source> parse(std::vector<const char*> args) {
  args.insert(args.begin(), "taxoprobe-tell");
  return parse_command(static_cast<int>(args.size()), args.data()).sources;
}

// A source as the tests write it: kind and value.
struct Want {
  Kind kind;
  std::string value;
  std::string name;
  std::string label;
};

void expect_sources(const std::vector<Source>& got, const std::vector<Want>& want,
                    const std::string& label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << label << " #" << i;
    EXPECT_EQ(got[i].value, want[i].value) << label << " #" << i;
    EXPECT_EQ(got[i].name, want[i].name) << label << " #" << i;
    EXPECT_EQ(got[i].label, want[i].label) << label << " #" << i;
  }
}

TEST(ParseSources, KeepsTextsFilesAndStandardInputInCommandLineOrder) {
  const Want in = {Kind::standard_input, "", "standard input", "<stdin>"};
  const struct {
    std::vector<const char*> args;
    std::vector<Want> want;
  } cases[] = {
      {{}, {in}},  // nothing given: standard input
      {{"-"}, {in}},
      {{"a.kb"}, {{Kind::file, "a.kb", "\"a.kb\"", "a.kb"}}},
      {{"-e", "x ◊"}, {{Kind::text, "x ◊", "-e #1", "-e #1"}}},
      // texts and files interleaved, every spelling of the option
      {{"a.kb", "-e", "x", "b.kb", "--tell", "y", "-", "--tell=z", "-ew", "c.kb"},
       {{Kind::file, "a.kb", "\"a.kb\"", "a.kb"},
        {Kind::text, "x", "-e #1", "-e #1"},
        {Kind::file, "b.kb", "\"b.kb\"", "b.kb"},
        {Kind::text, "y", "-e #2", "-e #2"},
        in,
        {Kind::text, "z", "-e #3", "-e #3"},
        {Kind::text, "w", "-e #4", "-e #4"},
        {Kind::file, "c.kb", "\"c.kb\"", "c.kb"}}},
      // one text per -e: what follows it is a file
      {{"-e", "x", "y"}, {{Kind::text, "x", "-e #1", "-e #1"}, {Kind::file, "y", "\"y\"", "y"}}},
      // a text may look like an option, and be empty
      {{"-e", "-x", "-e", ""},
       {{Kind::text, "-x", "-e #1", "-e #1"}, {Kind::text, "", "-e #2", "-e #2"}}},
      // after -- everything is a file, and - still standard input
      {{"-e", "x", "--", "-e", "-"},
       {{Kind::text, "x", "-e #1", "-e #1"}, {Kind::file, "-e", "\"-e\"", "-e"}, in}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const char* arg : c.args) label += std::string(arg) + " ";
    expect_sources(parse(c.args), c.want, label);
  }
}

// The command of a command line given without the program name.
Command parse_all(std::vector<const char*> args) {
  args.insert(args.begin(), "taxoprobe-tell");
  return parse_command(static_cast<int>(args.size()), args.data());
}

TEST(ParseCommand, ReadsTheFactLimit) {
  EXPECT_EQ(parse_all({"a.kb"}).max_facts, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_all({"--max-facts", "1000", "a.kb"}).max_facts, 1000u);
  EXPECT_EQ(parse_all({"a.kb", "--max-facts=0"}).max_facts, 0u);
  const Command both = parse_all({"--max-facts", "18446744073709551615", "-e", "x"});
  EXPECT_EQ(both.max_facts, std::numeric_limits<std::uint64_t>::max());
  ASSERT_EQ(both.sources.size(), 1u) << "the limit is no source";
  EXPECT_EQ(both.sources[0].value, "x");
}

TEST(ParseSourcesDeathTest, RejectsBadCommandLines) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"-", "a.kb", "-"}, "taxoprobe-tell: standard input \\(-\\) can be told only once"},
      {{"a.kb", "-e"}, "--tell: 1 required TEXT missing"},
      {{"--frobnicate", "a.kb"}, "not expected: --frobnicate"},
      {{"--max-facts", "-1", "a.kb"}, "--max-facts: \"-1\" is not an unsigned 64-bit decimal"},
      {{"--max-facts", "1e6"}, "only the digits 0 to 9 may be written"},
      {{"--max-facts", "18446744073709551616"}, "too large for 64 bits"},
      {{"a.kb", "--max-facts"}, "--max-facts: 1 required N missing"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(parse(c.args), testing::ExitedWithCode(1), c.message) << c.message;
  }
}

TEST(ParseSourcesDeathTest, AnswersHelpAndVersionWithSuccess) {
  // the parser prints these on standard output; the death test sees standard error
  const auto to_stderr = [](std::vector<const char*> args) {
    std::cout.rdbuf(std::cerr.rdbuf());
    parse(std::move(args));
  };
  EXPECT_EXIT(
      to_stderr({"--help"}), testing::ExitedWithCode(0),
      "Tells knowledge to one knowledge base.*taxoprobe-tell \\[OPTIONS\\] \\[FILE\\.\\.\\.\\]"
      ".*- is standard input.*-e,--tell TEXT.*--max-facts N.*Example:.*ADDING FACT: dog IS1 "
      "animal");
  EXPECT_EXIT(to_stderr({"a.kb", "--version"}), testing::ExitedWithCode(0), "0\\.1\\.0");
}

TEST(InvalidUtf8At, FindsTheFirstByteThatStartsNoWellFormedSequence) {
  const struct {
    std::string text;
    std::optional<std::size_t> at;
  } cases[] = {
      {"", std::nullopt},
      {"a IS1 b \u25CA", std::nullopt},
      {"caf\u00E9 \U0001F600", std::nullopt},  // two- and four-byte sequences
      {std::string("a\0b", 3), std::nullopt},  // NUL is a character
      {"\xFF", 0},
      {"ab\x80", 2},            // a lone continuation byte
      {"ab\xC3", 2},            // cut short at the end
      {"ab\xC3(", 2},           // cut short by an ASCII byte
      {"\xC0\x80", 0},          // overlong NUL
      {"\xE0\x80\xAF", 0},      // overlong slash
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\u25CA\xE2\x97", 3},    // the second lozenge is cut short
      // past runs of ASCII long enough to be passed over eight bytes at a time
      {std::string(16, 'a'), std::nullopt},
      {std::string(17, 'a') + "\xFF", 17},
      {std::string(8, 'a') + "\xC3", 8},
      {std::string(7, 'a') + "\u00E9" + std::string(9, 'b') + "\x80", 18},
      {std::string(6, 'a') + "\u25CA" + std::string(40, 'b') +
           "\xED\xA0\x80"
           "c",
       49},
  };
  for (const auto& c : cases) EXPECT_EQ(invalid_utf8_at(c.text), c.at) << c.text;
}

// Files in a directory of their own, removed at the end.
class ReadSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/taxoprobe-sources-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Writes `content` to the file `name` and returns its source.
  Source file(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return {Kind::file, path, "\"" + path + "\"", path};
  }
  Source missing(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    return {Kind::file, path, "\"" + path + "\"", path};
  }

  std::string dir_;
};

TEST_F(ReadSourcesTest, ReadsEverySourceWholeInItsOrder) {
  std::string big(200000, 'x');  // more than one read's worth
  big += "\u25CA";
  const std::vector<Source> sources = {
      file("a.kb", "a IS1 b \u25CA\r\n/* c */"),
      {Kind::text, "x IS1 y \u25CA", "-e #1", "-e #1"},
      file("empty.kb", ""),
      file("big.kb", big),
      file("a.kb", "a IS1 b \u25CA\r\n/* c */"),  // the same file twice is read twice
  };
  const std::vector<std::string> want = {"a IS1 b \u25CA\r\n/* c */", "x IS1 y \u25CA", "", big,
                                         "a IS1 b \u25CA\r\n/* c */"};
  std::vector<std::string> got;
  for (const SourceText& text : read_sources(sources)) {
    EXPECT_FALSE(text.is_in_pieces());
    got.push_back(text.text);
  }
  EXPECT_EQ(got, want);
}

// The texts of the pieces `read_sources` cuts `content` into, a file read in pieces of about
// `whole_bytes`, each checked to begin on its line.
std::vector<std::string> pieces_of(const Source& source, const std::string& content,
                                   std::uint64_t whole_bytes) {
  const std::vector<SourceText> texts = read_sources({source}, whole_bytes);
  EXPECT_EQ(texts.size(), 1u);
  std::vector<std::string> pieces;
  std::string joined;
  for (const Piece& piece : texts[0].pieces) {
    EXPECT_EQ(piece.offset, joined.size());
    EXPECT_EQ(piece.first_line, 1 + std::count(joined.begin(), joined.end(), '\n'));
    pieces.push_back(read_piece(source, piece));
    joined += pieces.back();
  }
  EXPECT_EQ(joined, content);
  return pieces;
}

TEST_F(ReadSourcesTest, CutsALargeFileBetweenSentencesOnly) {
  const struct {
    std::string content;
    std::vector<std::string> pieces;
  } cases[] = {
      // at the first line ending a sentence once the piece is large enough
      {"a IS1 b \u25CA\nc IS1 d \u25CA\ne IS1 f \u25CA",
       {"a IS1 b \u25CA\n", "c IS1 d \u25CA\n", "e IS1 f \u25CA"}},
      // blanks after the terminator, "<>", a sentence over two lines
      {"a IS1 b <>  \r\nc IS1\nd \u25CA\t\ne IS1 f \u25CA\n",
       {"a IS1 b <>  \r\n", "c IS1\nd \u25CA\t\n", "e IS1 f \u25CA\n"}},
      // never inside a comment or a section, even one with terminators in it
      {"a IS1 b \u25CA /* x \u25CA\ny \u25CA\n*/ c IS1 d \u25CA\ne IS1 f \u25CA",
       {"a IS1 b \u25CA /* x \u25CA\ny \u25CA\n*/ c IS1 d \u25CA\n", "e IS1 f \u25CA"}},
      {"<X> IS1 <Y> {={ <Z> s= \"\u25CA\n\" }=} -> <X> IS2 <Z> \u25CA\na IS1 b \u25CA",
       {"<X> IS1 <Y> {={ <Z> s= \"\u25CA\n\" }=} -> <X> IS2 <Z> \u25CA\n", "a IS1 b \u25CA"}},
      // a comment closed and the next opened in "*/*"
      {"/* a \u25CA */* b \u25CA\n*/ c IS1 d \u25CA\ne IS1 f \u25CA",
       {"/* a \u25CA */* b \u25CA\n*/ c IS1 d \u25CA\n", "e IS1 f \u25CA"}},
      // no line ends a sentence: one piece
      {"a IS1 b \u25CA c IS1 d \u25CA /* end */\n\n",
       {"a IS1 b \u25CA c IS1 d \u25CA /* end */\n\n"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pieces_of(file("big.kb", c.content), c.content, 4), c.pieces) << c.content;
  }
  // pieces of about the size asked for
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "n" + std::to_string(i) + " ISA1 c \u25CA\n";
  const std::vector<std::string> pieces = pieces_of(file("many.kb", many), many, 4096);
  EXPECT_EQ(pieces.size(), many.size() / 4096 + 1);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_GE(pieces[i].size(), 4096u);
    EXPECT_LT(pieces[i].size(), 4096u + 20);
  }
  // a file no larger than the size is held whole
  EXPECT_FALSE(read_sources({file("many.kb", many)}, many.size())[0].is_in_pieces());
}

TEST_F(ReadSourcesTest, PlacesABadByteOfALaterPieceInTheWholeFile) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += "a IS1 b \u25CA\n";
  content += "c\u00E9 IS1 \xFF d \u25CA\n";
  EXPECT_EXIT(read_sources({file("bad.kb", content)}, 64), testing::ExitedWithCode(1),
              ::testing::HasSubstr("bad.kb\" is not valid UTF-8: byte 0xFF at line 101, column 8"));
}

TEST_F(ReadSourcesTest, StopsAtASourceThatCannotBeReadOrIsNotUtf8) {
  const struct {
    std::vector<Source> sources;
    std::string message;
  } cases[] = {
      {{file("ok.kb", "a IS1 b \u25CA"), missing("none.kb")},
       "taxoprobe-tell: cannot read \"" + dir_ + "/none.kb\": No such file or directory"},
      {{{Kind::file, dir_, "\"" + dir_ + "\"", dir_}},
       "taxoprobe-tell: cannot read \"" + dir_ + "\": Is a directory"},
      // lines count line feeds, columns count characters
      {{file("bad.kb", "a IS1 b \u25CA\nc\u00E9 IS1 \xFF d \u25CA")},
       "taxoprobe-tell: \"" + dir_ + "/bad.kb\" is not valid UTF-8: byte 0xFF at line 2, column 8"},
      {{file("ok.kb", "a IS1 b \u25CA"), {Kind::text, "\xC3", "-e #1", "-e #1"}},
       "taxoprobe-tell: -e #1 is not valid UTF-8: byte 0xC3 at line 1, column 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(read_sources(c.sources), testing::ExitedWithCode(1),
                ::testing::HasSubstr(c.message))
        << c.message;
  }
}

}  // namespace
}  // namespace taxoprobe
