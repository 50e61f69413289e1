// Tests of the rule record: moving through antecedents, copies, and the display form.
#include "corrax/src/rule.h"

#include <gtest/gtest.h>

#include <optional>

#include "corrax/src/lexicon.h"

namespace corrax {
namespace {

// Shared setup for the display tests, which compare whole strings, so any change to spacing or
// line breaks in the form fails them.
class DisplayFormTest : public ::testing::Test {
 protected:
  Lexicon lexicon;
  RuleBodies bodies;
};

TEST_F(DisplayFormTest, PlainRuleEndsWithItsMatching) {
  // Each antecedent lists fact, transforms and conditions in that order; the consequents follow,
  // then the optional output.
  CXRule rule = bodies.add({{"<A> IS0 <B>", "", ""}}, {"<A> IS1 <B>"}, std::nullopt);
  // Empty transforms and conditions still print their delimiters, and an absent output adds
  // nothing between the last consequent and the matching.
  EXPECT_EQ(display_form(rule),
            "rule\n\n<A> IS0 <B>\n{={\n}=}\n{?{\n\n}?}\n->\n<A> IS1 <B> ;\n\n\nmatching:\n{}");

  // With its fact cleared, the current antecedent prints "Empty" in the fact's place, while its
  // sections and the consequents stay.
  rule.clear_fact();
  rule.matched.insert(lexicon.intern("var", "<A>", true), lexicon.intern("v_name", "ape", true));
  EXPECT_EQ(display_form(rule),
            "rule\n\nEmpty\n{={\n}=}\n{?{\n\n}?}\n->\n<A> IS1 <B> ;\n\n\nmatching:\n"
            "{CXSegment { text: \"<A>\", name: \"var\", is_leaf: true, is_var: true, "
            "in_var_range: false, is_empty: false, unique: false }: CXSegment { text: \"ape\", "
            "name: \"v_name\", is_leaf: true, is_var: false, in_var_range: true, "
            "is_empty: false, unique: false }}");
}

TEST_F(DisplayFormTest, MoreAntecedentsSectionsAndOutput) {
  const CXRule rule = bodies.add({{"<A> IS0 <B>", "<N> = 1;", "<N> > 0"},
                                  {"<B> IS0 <C>", "", "<C> != <A>"},
                                  {std::nullopt, "<M> = 2;", ""}},
                                 {"<A> IS0 <C>", "<C> IS9 <A>"}, "<A> done");
  // The current antecedent and the later ones are laid out differently: only the current one has a
  // line break before "{={" and before "}?}". A later antecedent with no fact, like the third
  // here, prints nothing in its place rather than "Empty".
  EXPECT_EQ(display_form(rule),
            "rule\n\n"
            "<A> IS0 <B>\n{={\n<N> = 1;}=}\n{?{\n<N> > 0\n}?}\n->\n"
            "<B> IS0 <C>{={\n}=}\n{?{\n<C> != <A>}?}\n->\n"
            "{={\n<M> = 2;}=}\n{?{\n}?}\n->\n"
            "<A> IS0 <C> ;\n<C> IS9 <A> ;\n"
            " {!{ <A> done }!}\n<>"
            "\n\nmatching:\n{}");
}

TEST(CXRule, TakesTheNextAntecedentFromTheFrontInOrder) {
  RuleBodies bodies;
  CXRule rule =
      bodies.add({{"zero", "", ""}, {"one", "", ""}, {"two", "t", "c"}}, {}, std::nullopt);
  // Three antecedents were given and the first is already current, so two remain.
  ASSERT_EQ(rule.more_antecedents().size(), 2u);
  EXPECT_EQ(rule.more_antecedents().front().fact, "one");
  rule.clear_fact();
  EXPECT_FALSE(rule.antecedents().fact);
  // Taking the next antecedent replaces the cleared one whole, so the fact is present again.
  rule.take_next_antecedent();
  EXPECT_EQ(rule.antecedents().fact, "one");  // present again
  ASSERT_EQ(rule.more_antecedents().size(), 1u);
  rule.take_next_antecedent();
  const Antecedents second = rule.antecedents();
  EXPECT_EQ(second.fact, "two");
  EXPECT_EQ(second.transforms, "t");
  EXPECT_EQ(second.conditions, "c");
  EXPECT_TRUE(rule.more_antecedents().empty());
}

// A copy shares the body and owns its position and bindings.
TEST(CXRule, CopiesMoveOnAndBindOnTheirOwn) {
  Lexicon lexicon;
  RuleBodies bodies;
  const CXRule told = bodies.add({{"a", "", ""}, {"b", "", ""}}, {"c"}, "out");
  CXRule copy = told;
  copy.take_next_antecedent();
  copy.matched.insert(lexicon.make_var(1), lexicon.intern("v_name", "ape", true));
  EXPECT_EQ(told.antecedents().fact, "a");
  EXPECT_TRUE(told.matched.empty());
  EXPECT_EQ(copy.antecedents().fact, "b");
  // Comparing addresses, not contents, shows that both rules read the same stored consequents.
  EXPECT_EQ(&copy.consequents(), &told.consequents());
  EXPECT_EQ(copy.output(), "out");
  // Copying and moving on added no body.
  EXPECT_EQ(bodies.size(), 1u);
}

}  // namespace
}  // namespace corrax
