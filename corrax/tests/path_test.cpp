// Tests of paths: identities, substitution into paths and the rebuilt text.
#include "corrax/src/path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "corrax/src/lexicon.h"
#include "corrax/tests/fact_paths.h"
#include "corrax/tests/failure.h"

namespace corrax {
namespace {

// The lexicon has to be declared before fact: members are initialised in the order of their
// declaration, and fact is built from the lexicon.
class PathTest : public ::testing::Test {
 protected:
  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
};

TEST_F(PathTest, IdentityIgnoresTextsAboveTheLastSegment) {
  const CXPaths animal = fact("animal IS0 thing");
  const CXPaths plant = fact("plant IS0 thing");
  // The fixed numbers pin the identity function itself. A changed hash could still pass the equal
  // and unequal checks below, but not these.
  EXPECT_EQ(animal[0].identity, 0x93568ccb118cd22du);
  EXPECT_EQ(animal[2].identity, 0xfbf11b2696a9662cu);
  // The two facts differ in their first word alone, and so in the texts of the segments above
  // "thing"; the path that ends in "thing" must have one identity in both.
  EXPECT_EQ(plant[2].identity, animal[2].identity);
  EXPECT_NE(plant[0].identity, animal[0].identity);
  const CXPaths var = fact("<X1> IS0 thing");
  EXPECT_EQ(var[0].identity, 0x73242eaed5f5f875u);
}

TEST_F(PathTest, EmptyChainIsFatal) {
  // failure_of runs the lambda and returns the text of the failure, which is matched by a part of
  // it so that the rest of the message can change.
  EXPECT_THAT(corrax::failure_of([&] { CXPath(Segments{}); }),
              ::testing::ContainsRegex("no empty paths"));
}

TEST_F(PathTest, SubstituteReplacesTheVariableByItsValue) {
  const CXPaths var = fact("<X1> IS0 thing");
  const CXPaths animal = fact("animal IS0 thing");
  Matching m;
  m.insert(lexicon.make_var(1), *animal[0].value);
  const CXPath replaced = substitute(var[0], m);
  EXPECT_EQ(replaced.identity, animal[0].identity);
  // value is compared as a pointer: the new path must refer to the very segment that was bound,
  // not to an equal copy.
  EXPECT_EQ(replaced.value, animal[0].value);
  // This path holds no key of the matching, so its segments and its identity must come back as
  // they were.
  const CXPath untouched = substitute(var[2], m);
  EXPECT_EQ(untouched.identity, var[2].identity);
  EXPECT_EQ(untouched.segments, var[2].segments);
}

// A binding of <X1> to <X1> is found by the lookup like any other, yet it has to leave the path as
// it is, both as segments and in the rebuilt text.
TEST_F(PathTest, VariableBoundToItselfIsNotReplaced) {
  const CXPaths var = fact("<X1> IS0 thing");
  Matching m;
  m.insert(lexicon.make_var(1), lexicon.make_var(1));
  const CXPath kept = substitute(var[0], m);
  EXPECT_EQ(kept.segments, var[0].segments);
  EXPECT_EQ(kept.identity, var[0].identity);
  EXPECT_EQ(substitute_paths_to_string(var, m), "<X1> IS0 thing");
}

TEST_F(PathTest, RebuiltTextKeepsWhiteSpace) {
  const CXPaths var = fact("<X1>  IS0\t<X2>");
  Matching m;
  m.insert(lexicon.make_var(1), lexicon.intern("v_name", "animal", true));
  // <X2> has no binding yet and is written as it stands, while the two spaces and the tab between
  // the words are carried over from the fact.
  EXPECT_EQ(substitute_paths_to_string(var, m), "animal  IS0\t<X2>");
  m.insert(lexicon.make_var(2), lexicon.intern("v_name", "thing", true));
  EXPECT_EQ(substitute_paths_to_string(var, m), "animal  IS0\tthing");
}

TEST_F(PathTest, NonLeafValueIsWrittenOnceAndItsSubTreeSkipped) {
  // rfact -> v_pair (not a leaf) -> two leaves; the var-range node is replaced as a whole
  const CXSegment* top = &lexicon.intern("rfact", "a b", false);
  const CXSegment* pair = &lexicon.intern("v_pair", "a b", false);
  CXPaths paths;
  paths.emplace_back(Chain{top, pair});
  paths.emplace_back(Chain{top, pair, &lexicon.intern("v_name", "a", true)});
  paths.emplace_back(Chain{top, pair, &lexicon.intern("v_name", "b", true)});
  Matching m;
  // The key is an inner node and not a variable, so one binding covers the pair and both leaves
  // under it.
  m.insert(*pair, lexicon.intern("v_name", "c", true));
  // The value is written for the pair, and the paths of a and b, which run through it, add
  // nothing; otherwise their texts would follow the c.
  EXPECT_EQ(substitute_paths_to_string(paths, m), "c");
  const CXPaths owned = substitute_paths_owning(paths, m);
  // Three paths go in and one comes out, ending in the bound value, as the leaves under the
  // replaced pair go with it and the top path has no entry of its own.
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_EQ(owned[0].value->text, "c");
}

// Only the leaf path holds the bound variable. The inner path is a prefix of it in which nothing
// was replaced, so it is left out of the result, and the leaf keeps its three segments: top, inner
// and the new value z.
TEST_F(PathTest, OwningSubstitutionDropsUnreplacedInnerPaths) {
  const CXSegment* top = &lexicon.intern("rfact", "a", false);
  const CXSegment* inner = &lexicon.intern("v_pair", "a", false);
  CXPaths paths;
  paths.emplace_back(Chain{top, inner});
  paths.emplace_back(Chain{top, inner, &lexicon.intern("var", "<X1>", true)});
  Matching m;
  m.insert(lexicon.make_var(1), lexicon.intern("v_name", "z", true));
  const CXPaths owned = substitute_paths_owning(paths, m);
  ASSERT_EQ(owned.size(), 1u);
  EXPECT_EQ(owned[0].value->text, "z");
  EXPECT_EQ(owned[0].segments.size(), 3u);
}

TEST(Matching, InsertReplacesAndLookupIsByValue) {
  Lexicon lexicon;
  Matching m;
  const CXSegment& x = lexicon.make_var(1);
  m.insert(x, lexicon.intern("v_name", "a", true));
  m.insert(x, lexicon.intern("v_name", "b", true));
  EXPECT_EQ(m.size(), 1u);
  // the same variable as a non-leaf record is a different cell but an equal key
  const CXSegment& x_inner = lexicon.intern("var", "<X1>", false);
  // Makes sure that the two records have different addresses; if they were one cell, the lookup
  // below would succeed by address too and prove nothing about values.
  ASSERT_NE(&x_inner, &x);
  ASSERT_NE(m.find(x_inner), nullptr);
  EXPECT_EQ(m.find(x_inner)->text, "b");
  EXPECT_EQ(m.find(lexicon.make_var(2)), nullptr);
}

TEST(Matching, EqualityIgnoresOrder) {
  Lexicon lexicon;
  Matching a, b;
  a.insert(lexicon.make_var(1), lexicon.intern("v_name", "x", true));
  a.insert(lexicon.make_var(2), lexicon.intern("v_name", "y", true));
  b.insert(lexicon.make_var(2), lexicon.intern("v_name", "y", true));
  b.insert(lexicon.make_var(1), lexicon.intern("v_name", "x", true));
  EXPECT_EQ(a, b);
  // Both matchings still have the same two keys, so the changed value of <X1>, z against x, is the
  // only thing that can make them unequal.
  b.insert(lexicon.make_var(1), lexicon.intern("v_name", "z", true));
  EXPECT_FALSE(a == b);
}

TEST(Matching, DebugForm) {
  Lexicon lexicon;
  Matching m;
  EXPECT_EQ(debug_form(m), "{}");
  m.insert(lexicon.make_var(1), lexicon.intern("v_name", "a", true));
  // The whole text is pinned, with the order of the fields and each flag, so a field added to or
  // renamed in the debug form has to be changed here too.
  EXPECT_EQ(debug_form(m),
            "{CXSegment { text: \"<X1>\", name: \"var\", is_leaf: true, is_var: true, "
            "in_var_range: false, is_empty: false, unique: false }: CXSegment { text: \"a\", "
            "name: \"v_name\", is_leaf: true, is_var: false, in_var_range: true, is_empty: false, "
            "unique: false }}");
}

// The two matchings are joined on the canonical variable: the varmap takes <X1> to <A> and the
// query takes <X1> to animal, so the result binds <A> to animal.
TEST(Matching, RealMatchingRekeysByTheVarmap) {
  Lexicon lexicon;
  const CXSegment& a = lexicon.intern("var", "<A>", true);
  const CXSegment& b = lexicon.intern("var", "<B>", true);
  Matching varmap;
  varmap.insert(lexicon.make_var(1), a);
  varmap.insert(lexicon.make_var(2), b);
  Matching query;
  query.insert(lexicon.make_var(1), lexicon.intern("v_name", "animal", true));
  query.insert(lexicon.make_var(2), lexicon.intern("v_name", "thing", true));
  const Matching real = get_real_matching(query, varmap);
  ASSERT_EQ(real.size(), 2u);
  EXPECT_EQ(real.find(a)->text, "animal");
  EXPECT_EQ(real.find(b)->text, "thing");
  // The result follows the query's bindings, so entries of the varmap that the query does not bind
  // add nothing.
  EXPECT_TRUE(get_real_matching(Matching{}, varmap).empty());
  Matching stray;
  // <X3> is no key of the varmap, so there is no variable to bind its value to; this ends in a
  // failure and the binding is not silently dropped.
  stray.insert(lexicon.make_var(3), a);
  EXPECT_THAT(corrax::failure_of([&] { get_real_matching(stray, varmap); }),
              ::testing::ContainsRegex("varmap"));
}

// Re-keyed bindings go into a matching that has some: a key bound there keeps its place and
// takes the new value, a new key comes after, in the order of the canonical bindings.
TEST(Matching, RealBindingsGoIntoWhatIsBound) {
  Lexicon lexicon;
  const CXSegment& a = lexicon.intern("var", "<A>", true);
  const CXSegment& c = lexicon.intern("var", "<C>", true);
  const CXSegment& d = lexicon.intern("var", "<D>", true);
  Matching varmap;
  varmap.insert(lexicon.make_var(1), a);
  varmap.insert(lexicon.make_var(2), c);
  varmap.insert(lexicon.make_var(3), d);
  Matching query;
  // Bound in the order 2, 1, 3 on purpose, so that the order of the query can be told from that of
  // the varmap.
  query.insert(lexicon.make_var(2), lexicon.intern("v_name", "thing", true));
  query.insert(lexicon.make_var(1), lexicon.intern("v_name", "animal", true));
  query.insert(lexicon.make_var(3), lexicon.intern("v_name", "stone", true));
  Matching into;
  into.insert(c, lexicon.intern("v_name", "old", true));
  add_real_bindings(query, varmap, into);
  std::string order;
  for (const auto& [key, value] : into) {
    order += std::string(key->text) + std::string(value->text) + " ";
  }
  // <C> was there first and changes from old to thing in its place; <A> and <D> are new and follow
  // in the query's order.
  EXPECT_EQ(order, "<C>thing <A>animal <D>stone ");
  Matching fresh;
  add_real_bindings(query, varmap, fresh);
  // Equality of matchings ignores order, so this compares the bindings alone.
  EXPECT_EQ(fresh, get_real_matching(query, varmap));
  Matching stray;
  stray.insert(lexicon.make_var(4), a);
  EXPECT_THAT(corrax::failure_of([&] { add_real_bindings(stray, varmap, into); }),
              ::testing::ContainsRegex("varmap"));
}

}  // namespace
}  // namespace corrax
