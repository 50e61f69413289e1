// Tests of the taxonomy fact reader: paths of facts, and substitution by terms against
// reading the rebuilt text.
#include "taxoprobe/src/cxparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "taxoprobe/src/factgrammar.h"

namespace taxoprobe {
namespace {

using corrax::CXPath;
using corrax::CXPaths;
using corrax::CXSegment;

class CXParserTest : public ::testing::Test {
 protected:
  // Each path as its chain, "name:text" per segment joined by " / ".
  static std::vector<std::string> chains(const CXPaths& paths) {
    std::vector<std::string> out;
    for (const CXPath& path : paths) {
      std::string chain;
      for (const CXSegment* s : path.segments) {
        if (!chain.empty()) chain += " / ";
        chain += std::string(s->name) + ":" + std::string(s->text);
      }
      out.push_back(chain);
    }
    return out;
  }

  // Expects `got` to be what reading `text` gives: the same records and identities.
  void expect_read_as(const CXPaths& got, const std::string& text) {
    const CXPaths read = parser.parse_fact(text);
    ASSERT_EQ(got.size(), read.size()) << text;
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(got[i].segments, read[i].segments) << text << " path " << i;
      EXPECT_EQ(got[i].value, read[i].value) << text << " path " << i;
      EXPECT_EQ(got[i].identity, read[i].identity) << text << " path " << i;
    }
  }

  corrax::Lexicon lexicon;
  CXParser parser{lexicon};
};

TEST_F(CXParserTest, ReadsOnePathPerLeaf) {
  const CXPaths paths = parser.parse_fact("animal IS0 thing");
  // the fact's node holds no text: it is the one node of every fact
  EXPECT_EQ(chains(paths), (std::vector<std::string>{
                               "rfact: / v_name:animal",
                               "rfact: / WHITESPACE: ",
                               "rfact: / pred:IS0",
                               "rfact: / WHITESPACE: ",
                               "rfact: / v_name:thing",
                           }));
  const CXSegment& top = lexicon.intern("rfact", "", false);
  for (const CXPath& path : paths) {
    EXPECT_EQ(path.segments[0], &top);
    EXPECT_EQ(path.value, path.segments.back());
    EXPECT_TRUE(path.value->is_leaf);
    EXPECT_EQ(path.identity, corrax::path_identity(path.segments));
  }
  EXPECT_TRUE(paths[0].value->in_var_range);
  EXPECT_FALSE(paths[0].value->is_var);
  EXPECT_TRUE(paths[1].value->is_empty);
  EXPECT_FALSE(paths[2].value->is_empty);
  EXPECT_FALSE(paths[2].value->in_var_range);
  // The two blanks are separate paths over one segment.
  EXPECT_EQ(paths[1].value, paths[3].value);
  // The identities the trees key on, as for the same fact built segment by segment.
  EXPECT_EQ(paths[0].identity, 0x93568ccb118cd22du);
  EXPECT_EQ(paths[2].identity, 0xfbf11b2696a9662cu);
}

TEST_F(CXParserTest, VariablesAreTheCanonicalSegments) {
  const CXPaths paths = parser.parse_fact("<X1> IS0 <X2>");
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[0].value, &lexicon.make_var(1));
  EXPECT_EQ(paths[4].value, &lexicon.make_var(2));
  EXPECT_TRUE(paths[0].value->is_var);
  EXPECT_FALSE(paths[0].value->in_var_range);
}

TEST_F(CXParserTest, KeepsRunsOfWhiteSpace) {
  const CXPaths paths = parser.parse_fact("animal  IS0\tthing");
  ASSERT_EQ(paths.size(), 5u);
  EXPECT_EQ(paths[1].value->text, "  ");
  EXPECT_EQ(paths[3].value->text, "\t");
  EXPECT_EQ(corrax::substitute_paths_to_string(paths, corrax::Matching()), "animal  IS0\tthing");
}

TEST_F(CXParserTest, LeadingWhiteSpaceGivesOnlyItsOwnPath) {
  EXPECT_EQ(chains(parser.parse_fact(" animal IS0 thing")),
            (std::vector<std::string>{"WHITESPACE: "}));
}

TEST_F(CXParserTest, ReadingTheSameFactTwiceGivesEqualPaths) {
  const CXPaths first = parser.parse_fact("human IS7 primate");
  parser.parse_fact("<X0> ISA1 <X2>");
  const CXPaths second = parser.parse_fact("human IS7 primate");
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].segments, second[i].segments);
    EXPECT_EQ(first[i].identity, second[i].identity);
  }
}

TEST_F(CXParserTest, SubstitutionWithAnEmptyMatchingChangesNothing) {
  const CXPaths paths = parser.parse_fact("<X1> IS0 thing");
  corrax::Substituted s = parser.substitute_fact(paths, corrax::Matching());
  EXPECT_EQ(s.text("<X1> IS0 thing"), "<X1> IS0 thing");
  EXPECT_TRUE(s.matching.empty());
  ASSERT_EQ(s.paths.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(s.paths[i].segments, paths[i].segments);
}

TEST_F(CXParserTest, SubstitutionRereadsTheRebuiltText) {
  const CXPaths paths = parser.parse_fact("<X1>  IS0 thing");
  corrax::Matching matching;
  matching.insert(lexicon.make_var(1), lexicon.intern("v_name", "animal", true));
  corrax::Substituted s = parser.substitute_fact(paths, matching);
  EXPECT_EQ(s.text("<X1>  IS0 thing"), "animal  IS0 thing");
  EXPECT_EQ(s.matching, matching);
  expect_read_as(s.paths, "animal  IS0 thing");
}

// A value with a blank in front is read again as a blank before the fact, which is all its
// paths hold: the text is the rebuilt one all the same.
TEST_F(CXParserTest, TheTextOfAFactReadAgainIsTheRebuiltOne) {
  corrax::Matching matching;
  matching.insert(lexicon.make_var(1), lexicon.intern("v_name", " dog", true));
  const corrax::Substituted s =
      parser.substitute_fact(parser.parse_fact("<X1> IS0 thing"), matching);
  EXPECT_EQ(s.text("<X1> IS0 thing"), " dog IS0 thing");
  EXPECT_EQ(s.paths.size(), 1u);
}

// Substitution builds the paths without reading the text again where it can; either way
// they must be what reading the rebuilt text gives.
TEST_F(CXParserTest, SubstitutionGivesWhatReadingTheRebuiltTextGives) {
  struct Binding {
    const CXSegment* key;
    const CXSegment* value;
  };
  const CXSegment* x1 = &lexicon.make_var(1);
  const CXSegment* x2 = &lexicon.make_var(2);
  const CXSegment* animal = &lexicon.intern("v_name", "animal", true);
  struct Case {
    std::string_view fact;
    std::vector<Binding> bindings;
    std::string_view text;
  };
  const Case cases[] = {
      {"<X1> IS0 thing", {{x1, animal}}, "animal IS0 thing"},
      {"<X1> ISA2 <X2>",
       {{x1, animal}, {x2, &lexicon.intern("v_name", "thing", true)}},
       "animal ISA2 thing"},
      {"<X1>  IS0\t<X2>", {{x2, &lexicon.make_var(5)}}, "<X1>  IS0\t<X5>"},
      {"<X1> IS0 <X2>", {{x1, x2}}, "<X2> IS0 <X2>"},
      // values read under another name, or not as a leaf, are read as the place's node
      {"<X1> IS0 thing", {{x1, &lexicon.intern("word", "dog", true)}}, "dog IS0 thing"},
      {"<X1> IS0 thing", {{x1, &lexicon.intern("v_name", "dog", false)}}, "dog IS0 thing"},
      {"<X1> IS0 thing", {{x1, &lexicon.intern("v_name", "<X7>", true)}}, "<X7> IS0 thing"},
      // a variable next to the relation, and a binding of a name, are read again
      {"dog IS0<X2>", {{x2, &lexicon.make_var(3)}}, "dog IS0<X3>"},
      {"dog IS0<X2>", {{x2, &lexicon.intern("v_name", "7x", true)}}, "dog IS07x"},
      {"<X1> IS0 thing",
       {{x1, animal},
        {&lexicon.intern("v_name", "thing", true), &lexicon.intern("v_name", "life", true)}},
       "animal IS0 life"},
      // a binding of a variable the fact does not hold
      {"dog IS0 thing", {{x1, animal}}, "dog IS0 thing"},
  };
  // of a fact's paths and of a cached text, twice: the second round finds the substitutions
  // remembered
  for (int round = 0; round < 4; ++round) {
    for (const Case& c : cases) {
      corrax::Matching matching;
      for (const Binding& b : c.bindings) matching.insert(*b.key, *b.value);
      const corrax::Substituted s =
          round % 2 == 0 ? parser.substitute_fact(parser.parse_fact(c.fact), matching)
                         : parser.substitute_cached(c.fact, matching);
      EXPECT_EQ(s.text(c.fact), c.text);
      expect_read_as(s.paths, std::string(c.text));
    }
  }
}

// Facts share their node, so a fact leaves nothing of its own in the lexicon but its new
// words: deriving facts from words already known adds nothing, and reading a fact adds one
// segment per word not seen before.
TEST_F(CXParserTest, FactsAddOnlyTheirNewWordsToTheLexicon) {
  const CXPaths paths = parser.parse_fact("<X1> IS0 thing");
  corrax::Matching matching;
  matching.insert(lexicon.make_var(1), lexicon.intern("v_name", "animal", true));
  std::size_t known = lexicon.size();
  const corrax::Substituted s = parser.substitute_fact(paths, matching);
  EXPECT_EQ(s.text("<X1> IS0 thing"), "animal IS0 thing");
  EXPECT_EQ(lexicon.size(), known);
  expect_read_as(s.paths, "animal IS0 thing");
  EXPECT_EQ(lexicon.size(), known);
  const struct {
    std::string_view fact;
    std::size_t new_words;
  } reads[] = {{"thing IS0 animal", 0}, {"dog IS0 animal", 1}, {"cat  IS1 dog", 3}};
  for (const auto& r : reads) {
    const CXPaths read = parser.parse_fact(r.fact);
    EXPECT_EQ(read.front().segments.front(), paths.front().segments.front()) << r.fact;
    EXPECT_EQ(lexicon.size(), known + r.new_words) << r.fact;
    known = lexicon.size();
  }
}

TEST_F(CXParserTest, SubstitutionMayRenameVariables) {
  corrax::Matching matching;
  matching.insert(lexicon.make_var(1), lexicon.make_var(5));
  corrax::Substituted s = parser.substitute_fact(parser.parse_fact("<X1> IS0 <X2>"), matching);
  EXPECT_EQ(s.text("<X1> IS0 <X2>"), "<X5> IS0 <X2>");
  EXPECT_EQ(s.paths[0].value, &lexicon.make_var(5));
  EXPECT_EQ(s.paths[4].value, &lexicon.make_var(2));
}

TEST_F(CXParserTest, TextThatIsNoFactIsFatal) {
  EXPECT_EXIT(parser.parse_fact("human IS primate"), ::testing::ExitedWithCode(1), "fact pairset");
  EXPECT_EXIT(parser.parse_fact("human IS1 primate ◊"), ::testing::ExitedWithCode(1),
              "fact pairset");
  corrax::Matching matching;
  matching.insert(lexicon.make_var(1), lexicon.intern("v_name", "two words", true));
  const CXPaths paths = parser.parse_fact("<X1> IS0 thing");
  EXPECT_EXIT(parser.substitute_fact(paths, matching), ::testing::ExitedWithCode(1),
              "This substituted fact does not parse: \"two words IS0 thing\"");
  corrax::Matching dog;
  dog.insert(lexicon.make_var(1), lexicon.intern("v_name", "dog", true));
  EXPECT_EXIT(parser.substitute_fact(parser.parse_fact("<X1>IS0 thing"), dog),
              ::testing::ExitedWithCode(1), "does not parse: \"dogIS0 thing\"");
}

}  // namespace
}  // namespace taxoprobe

namespace taxoprobe {
namespace {

TEST(CXParserCached, RemembersTextsByAddressAndReadsNewOnes) {
  corrax::Lexicon lexicon;
  CXParser parser{lexicon};
  std::vector<std::string_view> texts;
  for (int i = 0; i < 1000; ++i) {
    texts.push_back(parser.fact_cache.intern("a" + std::to_string(i) + " IS1 <X1>"));
  }
  for (int round = 0; round < 2; ++round) {
    for (std::string_view text : texts) {
      const corrax::CXPaths direct = parser.parse_fact(text);
      const corrax::CXPaths& cached = parser.parse_cached(text);
      ASSERT_EQ(cached.size(), direct.size());
      for (std::size_t i = 0; i < direct.size(); ++i) {
        EXPECT_EQ(cached[i].segments, direct[i].segments) << text;
        EXPECT_EQ(cached[i].identity, direct[i].identity) << text;
      }
    }
  }
}

}  // namespace
}  // namespace taxoprobe
