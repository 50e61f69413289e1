// Tests of the fact reader: its segments and paths agree with the lexicon and path_identity,
// and substitution without a shortcut reads the rebuilt text.
#include "corrax/src/reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "corrax/tests/fact_paths.h"
#include "corrax/tests/failure.h"

namespace corrax {
namespace {

TEST(Reader, SegmentsAgreeWithTheLexicon) {
  Lexicon lexicon;
  ReaderCore reader{lexicon};
  // far more distinct texts than slots, read twice, so that slots are shared and replaced
  std::vector<const CXSegment*> first;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      const std::string text = "word" + std::to_string(i);
      const CXSegment& s = reader.segment("v_name", text, true);
      EXPECT_EQ(&s, &lexicon.intern("v_name", text, true));
      if (round == 0) {
        first.push_back(&s);
      } else {
        EXPECT_EQ(&s, first[static_cast<std::size_t>(i)]);
      }
    }
  }
  // same text under another name or leaf-ness is another segment
  EXPECT_EQ(reader.segment("pred", "word1", true).name, "pred");
  EXPECT_FALSE(reader.segment("v_name", "word1", false).is_leaf);
}

// A fact's nodes are all looked up before any is interned: each completes to the lexicon's
// segment, whether it was new, remembered, or its slot was given to another (or to the same
// word of the fact) in between.
TEST(Reader, FactsReadAgreeWithTheLexicon) {
  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
  for (int i = 0; i < 6000; ++i) {
    const std::string a = "w" + std::to_string(i % 4000);
    const std::string b = "w" + std::to_string((i * 7) % 4000);
    const std::string text = a + " " + b + " " + a;
    const CXPaths paths = fact(text);
    ASSERT_EQ(paths.size(), 5u) << text;
    // the top node is the one of every fact of its rule
    const CXSegment* top = &lexicon.intern("rfact", "", false);
    const CXSegment* want[] = {
        &lexicon.intern("v_name", a, true), &lexicon.intern("WHITESPACE", " ", true),
        &lexicon.intern("pred", b, true), &lexicon.intern("WHITESPACE", " ", true),
        &lexicon.intern("v_name", a, true)};
    for (std::size_t p = 0; p < paths.size(); ++p) {
      ASSERT_EQ(paths[p].segments[0], top) << text;
      ASSERT_EQ(paths[p].value, want[p]) << text << " path " << p;
      ASSERT_EQ(paths[p].identity, path_identity(paths[p].segments)) << text << " path " << p;
    }
  }
}

// Flat facts read without a parse: under two tops, with one text under two names and more
// distinct leaves than slots, read twice, so that remembered leaves are found under the wrong
// top or name, replaced, and found again. Each path is the lexicon's, with its exact identity.
TEST(Reader, FlatFactsAgreeWithTheLexicon) {
  Lexicon lexicon;
  ReaderCore reader{lexicon};
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6000; ++i) {
      const std::string word = "w" + std::to_string(i % 5000);
      const SegmentName top = SegmentName::of(i % 3 == 0 ? "rfact" : "fact");
      const ReaderCore::Leaf leaves[] = {{SegmentName::of("v_name"), word},
                                         {SegmentName::of("WHITESPACE"), " "},
                                         {SegmentName::of("pred"), word},
                                         {SegmentName::of("v_name"), word}};
      CXPaths paths;
      reader.read_flat(top, leaves, paths);
      ASSERT_EQ(paths.size(), std::size(leaves)) << word;
      for (std::size_t p = 0; p < paths.size(); ++p) {
        const CXPath& path = paths[p];
        ASSERT_EQ(path.segments.size(), 2u) << word;
        ASSERT_EQ(path.segments[0], &lexicon.intern(top, "", false)) << word;
        ASSERT_EQ(path.value, &lexicon.intern(leaves[p].name, leaves[p].text, true))
            << word << " path " << p;
        ASSERT_EQ(path.identity, path_identity(path.segments)) << word << " path " << p;
      }
    }
  }
}

// A language whose facts nest: groups in groups, a "v_" node with children, and a mark
// that may match nothing, before and after a group ends.
namespace nested {
namespace pegtl = tao::pegtl;
// clang-format off
struct WHITESPACE : pegtl::plus<pegtl::one<' '>> {};                               // atomic
struct word       : pegtl::plus<pegtl::alpha> {};                                  // atomic
struct open       : pegtl::one<'('> {};                                            // atomic
struct close      : pegtl::one<')'> {};                                            // atomic
struct mark       : pegtl::opt<pegtl::one<'!'>> {};                                // atomic
using skip = peg::skip<WHITESPACE>;
struct group      : peg::seq<skip, open, word, close> {};                          // normal
struct v_group    : peg::seq<skip, open, word, group, mark, word, close> {};       // normal
struct top        : peg::seq<skip, word, v_group, mark, word> {};                  // normal
struct EOI        : pegtl::eof {};                                                 // normal
struct fact       : peg::seq<skip, top, EOI> {};                                   // entry
struct v_fact     : peg::seq<skip, v_group, EOI> {};                               // entry
// clang-format on
struct Grammar {
  using rules =
      peg::rule_list<EOI, fact, v_fact, top, v_group, group, word, open, close, mark, WHITESPACE>;
  using nodes = peg::rule_list<EOI, top, v_group, group, word, open, close, mark>;
};
// Facts read from `Entry`: `fact`, or `v_fact`, whose top node is in var range.
template <class Entry>
struct Language : testing_paths::NoShortcuts {
  static std::optional<peg::ParseError> parse(std::string_view text, peg::Tree& tree) {
    return peg::parse<Grammar, Entry>(text, tree);
  }
};

// The paths as the reader defines them: one for each leaf and each "v_" node with a span, in
// depth-first order, over the segments of the node and its ancestors; a top node that is
// neither leaf nor "v_" is interned without its text.
void want_paths(Lexicon& lexicon, peg::Node node, Chain& chain, CXPaths& paths) {
  if (node.text().empty()) return;
  const bool var_range = node.name().starts_with("v_");
  const bool anonymous = chain.empty() && !node.is_leaf() && !var_range;
  chain.push_back(&lexicon.intern(node.name(), anonymous ? "" : node.text(), node.is_leaf()));
  if (node.is_leaf() || var_range) paths.push_back(CXPath(chain));
  for (const peg::Node child : node.children()) want_paths(lexicon, child, chain, paths);
  chain.pop_back();
}
}  // namespace nested

// Reads each of `texts` from `Entry` twice (new, then remembered) and expects the paths
// `want_paths` defines.
template <class Entry>
void expect_read_as_defined(std::initializer_list<std::string_view> texts) {
  Lexicon lexicon;
  Reader<nested::Language<Entry>> reader{lexicon};
  for (const std::string_view text : texts) {
    peg::Tree tree;
    ASSERT_FALSE(nested::Language<Entry>::parse(text, tree)) << text;
    Chain chain;
    CXPaths want;
    nested::want_paths(lexicon, tree.top().front(), chain, want);
    for (int round = 0; round < 2; ++round) {
      const CXPaths paths = reader.parse_fact(text);
      ASSERT_EQ(paths.size(), want.size()) << text;
      for (std::size_t p = 0; p < want.size(); ++p) {
        EXPECT_EQ(paths[p].segments, want[p].segments) << text << " path " << p;
        EXPECT_EQ(paths[p].identity, want[p].identity) << text << " path " << p;
      }
    }
  }
}

TEST(Reader, NestedFactsReadAsTheirTreesDefine) {
  expect_read_as_defined<nested::fact>({"a (b (c) d) e", "a (b (c)! d)! e", "x(y(z)w)v"});
}

// A variable may stand for a top node in var range: it keeps its text, and is a path.
TEST(Reader, ATopNodeInVarRangeKeepsItsText) {
  expect_read_as_defined<nested::v_fact>({"(b (c) d)", "(y(z)!w)"});
  Lexicon lexicon;
  Reader<nested::Language<nested::v_fact>> reader{lexicon};
  const CXPaths paths = reader.parse_fact("(b (c) d)");
  EXPECT_EQ(paths.front().segments.size(), 1u);
  EXPECT_EQ(paths.front().value->text, "(b (c) d)");
}

TEST(Reader, PathIdentitiesAreExact) {
  Lexicon lexicon;
  ReaderCore reader{lexicon};
  const CXSegment* top_a = &lexicon.intern("rfact", "a IS0 b", false);
  const CXSegment* top_b = &lexicon.intern("fact", "a IS0 b", false);
  const CXSegment* leaf = &lexicon.intern("v_name", "a", true);
  for (int round = 0; round < 2; ++round) {
    // the same last segment under prefixes of other names must not share an identity
    const Chain chains[] = {{top_a, leaf}, {top_b, leaf}, {leaf}, {top_a, top_b, top_a, leaf}};
    for (const Chain& chain : chains) EXPECT_EQ(reader.path(chain).identity, path_identity(chain));
  }
}

// Without a shortcut, substitution rebuilds the text and reads it again.
TEST(Reader, SubstitutionReadsTheRebuiltText) {
  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
  const std::string written = "<A>  IS0\t<B>";  // stays as long as the reader
  const CachedText cached = CachedText::kept(written);
  Matching m;
  m.insert(lexicon.intern("var", "<A>", true), lexicon.intern("v_name", "ape", true));
  const auto expect_read_as = [&fact](const CXPaths& got, std::string_view text) {
    const CXPaths want = fact(text);
    ASSERT_EQ(got.size(), want.size()) << text;
    for (std::size_t p = 0; p < want.size(); ++p) {
      EXPECT_EQ(got[p].segments, want[p].segments) << text << " path " << p;
      EXPECT_EQ(got[p].identity, want[p].identity) << text << " path " << p;
    }
  };
  for (const bool by_address : {false, true}) {
    // the text stays valid until the next substitution
    const Substituted s = by_address ? fact.reader.substitute_cached(cached, m)
                                     : fact.reader.substitute_fact(fact(cached), m);
    EXPECT_EQ(s.reread, "ape  IS0\t<B>");
    std::string buffer = "held before";
    EXPECT_EQ(s.text(cached, buffer), "ape  IS0\t<B>");
    expect_read_as(s.paths, "ape  IS0\t<B>");
  }
  // the paths alone, made in a list that held another fact
  std::optional<CXPaths> kept = fact("a IS0 b");
  fact.reader.substitute_cached(cached, m, kept);
  ASSERT_TRUE(kept.has_value());
  expect_read_as(*kept, "ape  IS0\t<B>");
  fact.reader.substitute_cached(cached, Matching(), kept);
  expect_read_as(*kept, cached);
  const Substituted none = fact.reader.substitute_fact(fact(cached), Matching());
  EXPECT_FALSE(none.reread.has_value());
  std::string buffer;
  EXPECT_EQ(none.text(cached, buffer), written);
  EXPECT_EQ(none.paths.size(), 5u);
  // a cached text is read once: the same paths by address
  EXPECT_EQ(&fact.reader.parse_cached(cached), &fact.reader.parse_cached(cached));
}

TEST(Reader, TextsThatAreNoFactStop) {
  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
  EXPECT_THAT(corrax::failure_of([&] { fact("one two"); }),
              ::testing::ContainsRegex("fact pairset"));
  Matching m;
  m.insert(lexicon.intern("var", "<A>", true), lexicon.intern("v_name", "a b", true));
  EXPECT_THAT(corrax::failure_of([&] { fact.reader.substitute_fact(fact("<A> IS0 c"), m); }),
              ::testing::ContainsRegex("This substituted fact does not parse: \"a b IS0 c\""));
}

}  // namespace
}  // namespace corrax
