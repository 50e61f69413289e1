// Tests of the rule record: moving through antecedents, copies, and the display form.
#include "corrax/src/rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corrax/src/lexicon.h"

namespace corrax {
namespace {

// Pins down the text display_form gives a rule record and how a CXRule steps through its
// antecedents. Rules come from RuleBodies::add, and their bindings are put into matched by hand
// from segments the Lexicon interns. The display tests compare whole strings, so a change to one
// space or newline of the format fails them. The CXRule tests then check that position, fact and
// bindings belong to each record while the body is shared between copies.
class DisplayFormTest : public ::testing::Test {
 protected:
  Lexicon lexicon;
  RuleBodies bodies;
};

TEST_F(DisplayFormTest, PlainRuleEndsWithItsMatching) {
  CXRule rule = bodies.add({{"<A> IS0 <B>", "", ""}}, {"<A> IS1 <B>"}, std::nullopt);
  EXPECT_EQ(display_form(rule),
            "rule\n\n<A> IS0 <B>\n{={\n}=}\n{?{\n\n}?}\n->\n<A> IS1 <B> ;\n\n\nmatching:\n{}");

  // Clearing takes away only the fact: "Empty" stands in its place, and the transform and
  // condition blocks print as before.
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
  // The current antecedent and the later ones are laid out differently: only the current one has a
  // newline after its fact and before "}?}". A later antecedent without a fact shows nothing
  // there, not "Empty". The "{!{" block appears because this rule has an output.
  const CXRule rule = bodies.add({{"<A> IS0 <B>", "<N> = 1;", "<N> > 0"},
                                  {"<B> IS0 <C>", "", "<C> != <A>"},
                                  {std::nullopt, "<M> = 2;", ""}},
                                 {"<A> IS0 <C>", "<C> IS9 <A>"}, "<A> done");
  EXPECT_EQ(display_form(rule),
            "rule\n\n"
            "<A> IS0 <B>\n{={\n<N> = 1;}=}\n{?{\n<N> > 0\n}?}\n->\n"
            "<B> IS0 <C>{={\n}=}\n{?{\n<C> != <A>}?}\n->\n"
            "{={\n<M> = 2;}=}\n{?{\n}?}\n->\n"
            "<A> IS0 <C> ;\n<C> IS9 <A> ;\n"
            " {!{ <A> done }!}\n<>"
            "\n\nmatching:\n{}");
}

// A long rule's record shows a window of its antecedents still to come and of its bindings,
// so that the records of a rule matched antecedent by antecedent grow with its length, not
// with its square; up to twenty of each, it shows them all.
TEST_F(DisplayFormTest, ALongRuleShowsAWindowOfAntecedentsAndBindings) {
  // the antecedent "a<i> IS0 a<i+1>" as a later antecedent shows it
  const auto later = [](std::size_t i) {
    return "a" + std::to_string(i) + " IS0 a" + std::to_string(i + 1) + "{={\n}=}\n{?{\n}?}\n->\n";
  };
  // Both ends are included, unlike the half-open ranges of the bindings further down.
  const auto laters = [&](std::size_t first, std::size_t last) {
    std::string out;
    for (std::size_t i = first; i <= last; ++i) out += later(i);
    return out;
  };
  const std::string head = "rule\n\na0 IS0 a1\n{={\n}=}\n{?{\n\n}?}\n->\n";
  const std::string tail = "a0 IS9 a1 ;\n\n\nmatching:\n";
  // The antecedent count includes the current one, which the head shows. So 21 leaves 20 to come,
  // all shown, while 22 leaves 21: numbers 1 to 10 and 12 to 21 appear and one is left out. With
  // 1200 of each, 1199 - 20 = 1,179 antecedents and 1200 - 20 = 1,180 bindings are left out.
  const struct {
    std::size_t antecedents;
    std::size_t bindings;
    std::string shown;  // but the bindings' debug forms
  } cases[] = {
      {21, 0, head + laters(1, 20) + tail + "{}"},
      {22, 0, head + laters(1, 10) + "…[1 antecedent left out]…\n" + laters(12, 21) + tail + "{}"},
      {300, 0,
       head + laters(1, 10) + "…[279 antecedents left out]…\n" + laters(290, 299) + tail + "{}"},
      {2, 20, head + laters(1, 1) + tail + "{20 bindings}"},
      {2, 21, head + laters(1, 1) + tail + "{10 bindings, …[1 binding left out]…, 10 bindings}"},
      {1200, 1200,
       head + laters(1, 10) + "…[1,179 antecedents left out]…\n" + laters(1190, 1199) + tail +
           "{10 bindings, …[1,180 bindings left out]…, 10 bindings}"},
  };
  for (const auto& c : cases) {
    AntecedentList antecedents;
    std::vector<std::string> facts;
    for (std::size_t i = 0; i < c.antecedents; ++i) {
      facts.push_back("a" + std::to_string(i) + " IS0 a" + std::to_string(i + 1));
    }
    // A second loop, because the antecedents view these strings: growing the vector after a view
    // was taken could move the characters of a short string.
    for (const std::string& fact : facts) antecedents.push_back({fact, "", ""});
    CXRule rule = bodies.add(std::move(antecedents), {"a0 IS9 a1"}, std::nullopt);
    for (std::size_t i = 1; i <= c.bindings; ++i) {
      rule.matched.insert(lexicon.make_var(i),
                          lexicon.intern("v_name", "v" + std::to_string(i), true));
    }
    // the bindings' debug forms, as "N bindings" in the table
    std::string shown = c.shown;
    const auto entries = [&](std::size_t first, std::size_t last) {
      std::string out;
      // Positions count from 0 but variables from 1, hence i + 1: entries(0, 10) gives variables 1
      // to 10.
      for (std::size_t i = first; i < last; ++i) {
        if (i != first) out += ", ";
        out += debug_form(lexicon.make_var(i + 1)) + ": " +
               debug_form(lexicon.intern("v_name", "v" + std::to_string(i + 1), true));
      }
      return out;
    };
    if (c.bindings == 20) shown.replace(shown.find("20 bindings"), 11, entries(0, 20));
    if (c.bindings > 20) {
      // Both placeholders read the same and are 11 characters long, so find takes the first and
      // rfind the last.
      shown.replace(shown.find("10 bindings"), 11, entries(0, 10));
      shown.replace(shown.rfind("10 bindings"), 11, entries(c.bindings - 10, c.bindings));
    }
    EXPECT_EQ(display_form(rule), shown) << c.antecedents << " " << c.bindings;
  }
}

TEST(CXRule, TakesTheNextAntecedentFromTheFrontInOrder) {
  RuleBodies bodies;
  CXRule rule =
      bodies.add({{"zero", "", ""}, {"one", "", ""}, {"two", "t", "c"}}, {}, std::nullopt);
  // The current antecedent is not counted among those to come, so three give two.
  ASSERT_EQ(rule.more_antecedents().size(), 2u);
  EXPECT_EQ(rule.more_antecedents().front().fact, "one");
  rule.clear_fact();
  EXPECT_FALSE(rule.antecedents().fact);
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
  // Comparing addresses proves the body is shared; equal values would also pass for a duplicate.
  EXPECT_EQ(&copy.consequents(), &told.consequents());
  EXPECT_EQ(copy.output(), "out");
  // Copying a rule adds no body.
  EXPECT_EQ(bodies.size(), 1u);
}

}  // namespace
}  // namespace corrax
