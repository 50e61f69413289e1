// Tests of the taxonomy fact reader: paths of facts, and substitution by terms against
// reading the rebuilt text.
#include "taxoprobe/src/cxparser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corrax/tests/failure.h"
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
  ASSERT_EQ(s.paths.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(s.paths[i].segments, paths[i].segments);
}

TEST_F(CXParserTest, SubstitutionRereadsTheRebuiltText) {
  const CXPaths paths = parser.parse_fact("<X1>  IS0 thing");
  corrax::Matching matching;
  matching.insert(lexicon.make_var(1), lexicon.intern("v_name", "animal", true));
  corrax::Substituted s = parser.substitute_fact(paths, matching);
  EXPECT_EQ(s.text("<X1>  IS0 thing"), "animal  IS0 thing");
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
  const CXSegment* thing = &lexicon.intern("v_name", "thing", true);
  corrax::Lexicon other;
  const CXSegment* other_x1 = &other.make_var(1);
  const std::vector<Binding> many = {{&lexicon.make_var(7), thing},  {&lexicon.make_var(8), thing},
                                     {&lexicon.make_var(9), thing},  {&lexicon.make_var(10), thing},
                                     {&lexicon.make_var(11), thing}, {other_x1, animal},
                                     {x2, &lexicon.make_var(5)}};
  std::vector<Binding> many_and_a_name = many;
  many_and_a_name.push_back({thing, &lexicon.intern("v_name", "life", true)});
  struct Case {
    std::string_view fact;
    std::vector<Binding> bindings;
    std::string_view text;
  };
  const Case cases[] = {
      {"<X1> IS0 thing", {{x1, animal}}, "animal IS0 thing"},
      {"<X1> ISA2 <X2>", {{x1, animal}, {x2, thing}}, "animal ISA2 thing"},
      {"<X1>  IS0\t<X2>", {{x2, &lexicon.make_var(5)}}, "<X1>  IS0\t<X5>"},
      {"<X1> IS0 <X2>", {{x1, x2}}, "<X2> IS0 <X2>"},
      // values read under another name, or not as a leaf, are read as the place's node
      {"<X1> IS0 thing", {{x1, &lexicon.intern("word", "dog", true)}}, "dog IS0 thing"},
      {"<X1> IS0 thing", {{x1, &lexicon.intern("v_name", "dog", false)}}, "dog IS0 thing"},
      {"<X1> IS0 thing", {{x1, &lexicon.intern("v_name", "<X7>", true)}}, "<X7> IS0 thing"},
      // a value that reads as no term is read again each time
      {"<X1> IS0 thing", {{x1, &lexicon.intern("v_name", " dog", true)}}, " dog IS0 thing"},
      // a variable next to the relation, and a binding of a name, are read again
      {"dog IS0<X2>", {{x2, &lexicon.make_var(3)}}, "dog IS0<X3>"},
      {"dog IS0<X2>", {{x2, &lexicon.intern("v_name", "7x", true)}}, "dog IS07x"},
      {"<X1> IS0 thing",
       {{x1, animal},
        {&lexicon.intern("v_name", "thing", true), &lexicon.intern("v_name", "life", true)}},
       "animal IS0 life"},
      // a binding of a variable the fact does not hold
      {"dog IS0 thing", {{x1, animal}}, "dog IS0 thing"},
      {"<X1> IS0 thing", {{x2, animal}, {&lexicon.make_var(3), thing}}, "<X1> IS0 thing"},
      // one variable in both places
      {"<X1> IS0 <X1>", {{x1, animal}}, "animal IS0 animal"},
      {"<X1> IS0 <X1>", {{x2, animal}, {other_x1, thing}}, "thing IS0 thing"},
      // keys and values equal to the fact's variables but other records
      {"<X1> IS0 <X2>", {{other_x1, animal}}, "animal IS0 <X2>"},
      {"<X1> IS0 <X2>", {{other_x1, other_x1}, {x2, thing}}, "<X1> IS0 thing"},
      {"<X1> IS0 <X2>", {{x1, &other.make_var(1)}, {x2, x2}}, "<X1> IS0 <X2>"},
      // the second place reads as no term once the first is replaced
      {"<X1> IS0 <X2>",
       {{x1, animal}, {x2, &lexicon.intern("v_name", " dog", true)}},
       "animal IS0  dog"},
      // more bindings than the fact has paths: looked up place by place
      {"<X1> IS0 <X2>", many, "animal IS0 <X5>"},
      {"<X1> IS0 <X2>", many_and_a_name, "animal IS0 <X5>"},
      {"<X1> IS0 thing", many_and_a_name, "animal IS0 life"},
  };
  // of a fact's paths and of a cached text, twice: the second round finds the values' paths
  // and the keys that stand for no place remembered
  for (int round = 0; round < 4; ++round) {
    for (const Case& c : cases) {
      corrax::Matching matching;
      for (const Binding& b : c.bindings) matching.insert(*b.key, *b.value);
      const corrax::Substituted s =
          round % 2 == 0 ? parser.substitute_fact(parser.parse_fact(c.fact), matching)
                         : parser.substitute_cached(corrax::CachedText::kept(c.fact), matching);
      EXPECT_EQ(s.text(c.fact), c.text);
      expect_read_as(s.paths, std::string(c.text));
      // the paths alone, made in a list that held another fact
      std::optional<CXPaths> kept = parser.parse_fact("dog IS0 thing");
      parser.substitute_cached(corrax::CachedText::kept(c.fact), matching, kept);
      ASSERT_TRUE(kept.has_value());
      expect_read_as(*kept, std::string(c.text));
    }
  }
}

// Far more values than the language remembers, each read as a term the first time and found
// again the second, named as the place's node or not, and some that read as variables.
TEST_F(CXParserTest, SubstitutionOfManyValuesGivesWhatReadingGives) {
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      const std::string word =
          i % 3 == 0 ? "<W" + std::to_string(i) + ">" : "w" + std::to_string(i);
      const CXSegment& value = lexicon.intern(i % 2 == 0 ? "v_name" : "word", word, true);
      corrax::Matching matching;
      matching.insert(lexicon.make_var(1), value);
      const corrax::Substituted s =
          parser.substitute_cached(corrax::CachedText::kept("<X1> IS0 thing"), matching);
      ASSERT_EQ(s.text("<X1> IS0 thing"), word + " IS0 thing");
      expect_read_as(s.paths, word + " IS0 thing");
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

// A fact whose places hold one variable as two records (a path list put together from two
// lexicons): a key found at one place is the other's too.
TEST_F(CXParserTest, SubstitutionReplacesEveryPlaceOfAVariable) {
  corrax::Lexicon other;
  CXPaths paths = parser.parse_fact("<X1> IS0 <X1>");
  const CXSegment* chain[] = {paths[4].segments[0], &other.make_var(1)};
  paths[4] = CXPath(chain);
  for (const CXSegment* key : {&lexicon.make_var(1), &other.make_var(1)}) {
    corrax::Matching matching;
    matching.insert(*key, lexicon.intern("v_name", "animal", true));
    const corrax::Substituted s = parser.substitute_fact(paths, matching);
    EXPECT_EQ(s.text("<X1> IS0 <X1>"), "animal IS0 animal");
    expect_read_as(s.paths, "animal IS0 animal");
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
  EXPECT_THAT(corrax::failure_of([&] { parser.parse_fact("human IS primate"); }),
              ::testing::ContainsRegex("fact pairset"));
  EXPECT_THAT(corrax::failure_of([&] { parser.parse_fact("human IS1 primate ◊"); }),
              ::testing::ContainsRegex("fact pairset"));
  corrax::Matching matching;
  matching.insert(lexicon.make_var(1), lexicon.intern("v_name", "two words", true));
  const CXPaths paths = parser.parse_fact("<X1> IS0 thing");
  EXPECT_THAT(
      corrax::failure_of([&] { parser.substitute_fact(paths, matching); }),
      ::testing::ContainsRegex("This substituted fact does not parse: \"two words IS0 thing\""));
  corrax::Matching dog;
  dog.insert(lexicon.make_var(1), lexicon.intern("v_name", "dog", true));
  EXPECT_THAT(
      corrax::failure_of([&] { parser.substitute_fact(parser.parse_fact("<X1>IS0 thing"), dog); }),
      ::testing::ContainsRegex("does not parse: \"dogIS0 thing\""));
}

// The language with its reading of plain facts turned off: every text is parsed.
struct GrammarOnly : TaxonomyFacts {
  bool read(std::string_view /*text*/, corrax::ReaderCore& /*reader*/, CXPaths& /*paths*/) const {
    return false;
  }
};

// A plain fact is read without the parse: whatever the language reads so must be a fact that
// the grammar reads as the same paths, and every plain fact must be read so.
class PlainFactTest : public CXParserTest {
 protected:
  // Whether the language read `text` directly; where it did, expects the grammar's reading.
  bool read_directly(std::string_view text) {
    CXPaths direct;
    if (!TaxonomyFacts().read(text, parser, direct)) {
      EXPECT_TRUE(direct.empty()) << text;
      return false;
    }
    corrax::peg::Tree tree;
    const bool parses = !FactParser::parse(text, tree);
    EXPECT_TRUE(parses) << "read directly, but not a fact: " << text;
    if (!parses) return true;
    const CXPaths parsed = grammar.parse_fact(text);
    EXPECT_EQ(direct.size(), parsed.size()) << text;
    for (std::size_t i = 0; i < parsed.size() && i < direct.size(); ++i) {
      EXPECT_EQ(direct[i].segments, parsed[i].segments) << text << " path " << i;
      EXPECT_EQ(direct[i].value, parsed[i].value) << text << " path " << i;
      EXPECT_EQ(direct[i].identity, parsed[i].identity) << text << " path " << i;
    }
    // and the reader reads it so
    const CXPaths read = parser.parse_fact(text);
    for (std::size_t i = 0; i < read.size() && i < direct.size(); ++i) {
      EXPECT_EQ(read[i].segments, direct[i].segments) << text << " path " << i;
    }
    return true;
  }

  corrax::Reader<GrammarOnly> grammar{lexicon};
};

TEST_F(PlainFactTest, ReadsPlainFactsAsTheGrammarDoes) {
  const struct {
    std::string_view text;
    bool plain;
  } cases[] = {
      {"human IS3 primate", true},
      {"ISA1 ISA1 ISA1", true},
      {"<X0> ISA1 <X2>", true},
      {"<Abc> IS12 <X12>", true},
      {"42 IS0 X1", true},
      {"a \t\r\n IS0\r\nb", true},
      {"a\rIS0\r\r<Zz9>", true},
      // facts that only the parse reads: a term against its relation, blanks at either end
      {"<X0>IS3 <X1>", false},
      {"human IS3primate", false},
      {"human IS3<X1>", false},
      {"human IS3 primate ", false},
      {"human IS3 primate\n", false},
      {" human IS3 primate", false},
      // no facts
      {"humanIS3 primate", false},
      {"human IS primate", false},
      {"human ISA primate", false},
      {"human ISAA1 primate", false},
      {"human IS3", false},
      {"human IS3 primate mammal", false},
      {"human IS1 primate \xe2\x97\x8a", false},
      {"<x0> IS1 a", false},
      {"<X0a> IS1 a", false},
      {"<> IS1 a", false},
      {"<X0 IS1 a", false},
      {"a IS1 <X0>>", false},
      {"h\xc3\xa4 IS1 a", false},
      {"a\vIS1 b", false},
      {"a\xc2\xa0IS1 b", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_directly(c.text), c.plain) << c.text;
}

// Texts put together from terms, blanks and relations, well formed or not, and what may stand
// after them.
TEST_F(PlainFactTest, ReadsGeneratedTextsAsTheGrammarDoes) {
  struct Pieces {
    std::vector<std::string_view> good;
    std::vector<std::string_view> bad;
  };
  const Pieces terms{{"human", "ISA1", "42", "X1", "z", "<X0>", "<Abc>", "<X12>", "<Ab12>", "<Q>"},
                     {"", "<x0>", "<X0a>", "<>", "<X", "h-m", "\xc3\xa4", "<X0>>", "a<X1>"}};
  const Pieces blanks{{" ", "  ", "\t", "\n", "\r\n", "\r", " \t\r\n "},
                      {"", "\v", "\xc2\xa0", "\f"}};
  const Pieces preds{{"IS0", "IS12", "ISA1", "ISA007"},
                     {"IS", "ISA", "ISAA1", "is1", "IS1a", "ISB1", "IS-1", "ISA1<X1>", ""}};
  const Pieces ends{{""}, {" ", "x", "\xe2\x97\x8a", " a", "\n"}};
  std::uint64_t state = 2026;
  const auto pick = [&state](const Pieces& pieces, bool& good) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const std::size_t n = pieces.good.size() + pieces.bad.size();
    const std::size_t i = static_cast<std::size_t>(state >> 33) % n;
    // most pieces good, so that most texts are facts
    if ((state >> 20) % 4 != 0 || i < pieces.good.size())
      return pieces.good[i % pieces.good.size()];
    good = false;
    return pieces.bad[i - pieces.good.size()];
  };
  int plain = 0;
  for (int n = 0; n < 20000; ++n) {
    bool good = true;
    std::string text;
    for (const Pieces* pieces : {&terms, &blanks, &preds, &blanks, &terms, &ends}) {
      text += pick(*pieces, good);
    }
    const bool direct = read_directly(text);
    if (good) {
      EXPECT_TRUE(direct) << text;
    }
    plain += direct;
  }
  EXPECT_GT(plain, 5000);
}

}  // namespace
}  // namespace taxoprobe

namespace taxoprobe {
namespace {

TEST(CXParserCached, RemembersTextsByAddressAndReadsNewOnes) {
  corrax::Lexicon lexicon;
  CXParser parser{lexicon};
  std::vector<corrax::CachedText> texts;
  for (int i = 0; i < 1000; ++i) {
    texts.push_back(parser.fact_cache.intern("a" + std::to_string(i) + " IS1 <X1>"));
  }
  for (int round = 0; round < 2; ++round) {
    for (const corrax::CachedText text : texts) {
      const corrax::CXPaths direct = parser.parse_fact(text);
      const corrax::CXPaths& cached = parser.parse_cached(text);
      ASSERT_EQ(cached.size(), direct.size());
      for (std::size_t i = 0; i < direct.size(); ++i) {
        EXPECT_EQ(cached[i].segments, direct[i].segments) << text.view();
        EXPECT_EQ(cached[i].identity, direct[i].identity) << text.view();
      }
    }
  }
}

}  // namespace
}  // namespace taxoprobe
