// Tests of canonical renaming against the general substitution.
#include "corrax/src/canonical.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corrax/src/lexicon.h"
#include "corrax/tests/fact_paths.h"

namespace corrax {
namespace {

class CanonicalTest : public ::testing::Test {
 protected:
  // "<X1>=<A> <X2>=<B>": the map back from canonical variables, in canonical order.
  std::string render(const Matching& inverse) {
    std::string out;
    for (std::size_t n = 1; n <= inverse.size(); ++n) {
      const CXSegment* own = inverse.find(lexicon.make_var(n));
      if (!out.empty()) out += " ";
      out += "<X" + std::to_string(n) + ">=" + (own ? std::string(own->text) : "?");
    }
    return out;
  }

  // Both lists have the same paths: segment records, last segment and identity.
  static void expect_same_paths(const CXPaths& got, const CXPaths& want, std::string_view what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].segments, want[i].segments) << what << " path " << i;
      EXPECT_EQ(got[i].value, want[i].segments.back()) << what << " path " << i;
      EXPECT_EQ(got[i].identity, want[i].identity) << what << " path " << i;
      EXPECT_EQ(got[i].identity, path_identity(got[i].segments)) << what << " path " << i;
    }
  }

  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
};

// The leaves of the renamed antecedent are those of its canonical text; the top segment, whose
// text takes no part in identities, stays the antecedent's own.
TEST_F(CanonicalTest, RenamesVariablesInTheOrderTheyCome) {
  const struct {
    std::string_view text;
    std::string_view canonical;
    std::string_view inverse;
  } cases[] = {
      {"<A> IS0 <B>", "<X1> IS0 <X2>", "<X1>=<A> <X2>=<B>"},
      {"<B> IS0 <A>", "<X1> IS0 <X2>", "<X1>=<B> <X2>=<A>"},
      {"<X2> IS0 <X1>", "<X1> IS0 <X2>", "<X1>=<X2> <X2>=<X1>"},
      {"<X1> IS0 <X2>", "<X1> IS0 <X2>", "<X1>=<X1> <X2>=<X2>"},
      {"<A> IS0 <A>", "<X1> IS0 <X1>", "<X1>=<A>"},
      {"animal IS0 <B>", "animal IS0 <X1>", "<X1>=<B>"},
      {"<A>\tIS0  thing", "<X1>\tIS0  thing", "<X1>=<A>"},
      {"<A> <P> <B>", "<X1> <X2> <X3>", "<X1>=<A> <X2>=<P> <X3>=<B>"},
      {"animal IS0 thing", "animal IS0 thing", ""},
  };
  for (const auto& c : cases) {
    CXPaths paths = fact(c.text);
    const CXSegment* top = paths[0].segments[0];
    const Matching inverse = rename_to_canonical(paths, fact.reader);
    EXPECT_EQ(render(inverse), c.inverse) << c.text;
    CXPaths want = fact(c.canonical);
    for (CXPath& path : want) {
      Chain chain(path.segments.begin(), path.segments.end());
      chain[0] = top;
      path = CXPath(chain, path.identity);
    }
    expect_same_paths(paths, want, c.text);
  }
}

// Paths of other shapes, a variable above a leaf or an inner path, come out as the general
// substitution makes them, inner paths and paths below a renamed segment dropped.
TEST_F(CanonicalTest, OtherShapesComeOutAsTheSubstitutionMakesThem) {
  const CXSegment* top = &lexicon.intern("rfact", "<A> x <B>", false);
  const CXSegment* a = &lexicon.intern("var", "<A>", true);
  const CXSegment* a_inner = &lexicon.intern("var", "<A>", false);
  const CXSegment* range = &lexicon.intern("v_range", "x <B>", false);
  const CXSegment* x = &lexicon.intern("v_name", "x", true);
  const CXSegment* b = &lexicon.intern("var", "<B>", true);
  const std::vector<std::pair<std::string_view, std::vector<Chain>>> cases = {
      {"variable above a leaf", {{top, a}, {top, a_inner, x}, {top, b}}},
      {"inner path", {{top, a}, {top, range}, {top, range, x}, {top, range, b}}},
  };
  for (const auto& [what, chains] : cases) {
    CXPaths paths;
    for (const Chain& chain : chains) paths.emplace_back(chain);
    Matching renaming;
    renaming.insert(*a, lexicon.make_var(1));
    renaming.insert(*b, lexicon.make_var(2));
    const CXPaths want = substitute_paths_owning(paths, renaming);
    const Matching inverse = rename_to_canonical(paths, fact.reader);
    EXPECT_EQ(render(inverse), "<X1>=<A> <X2>=<B>") << what;
    expect_same_paths(paths, want, what);
  }
}

// A renaming kept from one antecedent renames another with the same key as the renaming
// itself does; antecedents whose variables differ in name, place or number have other keys.
TEST_F(CanonicalTest, KeptRenamingRenamesAntecedentsOfTheSameKeyAlike) {
  const struct {
    std::string_view first;
    std::string_view second;
    bool same_key;
  } cases[] = {
      {"<A> IS0 <B>", "<A> IS7 <B>", true},       {"animal IS0 <B>", "thing ISA3 <B>", true},
      {"<A> IS0 <A>", "<A> IS5 <A>", true},       {"<X2> IS0 <X1>", "<X2> IS1 <X1>", true},
      {"animal IS0 thing", "ape IS0 tree", true}, {"<A> IS0 <B>", "<B> IS0 <A>", false},
      {"<A> IS0 <B>", "<A> IS0 <C>", false},      {"<A> IS0 <B>", "<A> IS0 thing", false},
      {"<A> IS0 <A>", "<A> IS0 <B>", false},      {"animal IS0 <B>", "<B> IS0 animal", false},
  };
  for (const auto& c : cases) {
    CXPaths first = fact(c.first);
    CXPaths second = fact(c.second);
    LeafRenaming kept(first);
    const LeafRenaming key(second);
    ASSERT_TRUE(kept.has_key() && key.has_key()) << c.first;
    EXPECT_EQ(kept.same_key(key), c.same_key) << c.first << " / " << c.second;
    CXPaths renamed_first = first;
    EXPECT_EQ(render(kept.rename(first, fact.reader)),
              render(rename_to_canonical(renamed_first, fact.reader)));
    expect_same_paths(first, renamed_first, c.first);
    // renamed or not, a renaming is equal to another of its key and to no other
    EXPECT_EQ(kept == key, c.same_key) << c.first << " / " << c.second;
    if (!c.same_key) continue;
    EXPECT_EQ(kept.hash(), key.hash()) << c.first << " / " << c.second;
    CXPaths want = second;
    rename_to_canonical(want, fact.reader);
    kept.rename_again(second);
    expect_same_paths(second, want, c.second);
  }
}

// Only what renaming does by swapping last segments has a key.
TEST_F(CanonicalTest, OtherShapesHaveNoKey) {
  const CXSegment* top = &lexicon.intern("rfact", "<A> x <B>", false);
  const CXSegment* a_inner = &lexicon.intern("var", "<A>", false);
  const CXSegment* x = &lexicon.intern("v_name", "x", true);
  CXPaths inner{CXPath(Chain{top, &fact.word("<A>")}), CXPath(Chain{top, a_inner, x})};
  EXPECT_FALSE(LeafRenaming(inner).has_key());
  CXPaths not_leaf{CXPath(Chain{top, a_inner}), CXPath(Chain{top, x})};
  EXPECT_FALSE(LeafRenaming(not_leaf).has_key());
  CXPaths five;
  for (std::string_view w : {"<A>", "<B>", "<C>", "<D>", "<E>"}) {
    five.emplace_back(Chain{top, &fact.word(w)});
  }
  EXPECT_FALSE(LeafRenaming(five).has_key());
  EXPECT_FALSE(LeafRenaming(CXPaths{}).has_key());
}

}  // namespace
}  // namespace corrax
