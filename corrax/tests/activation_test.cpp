// Tests of the activations and of what a told text yields.
#include "corrax/src/activation.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "corrax/src/lexicon.h"
#include "corrax/src/ruletree.h"
#include "corrax/tests/fact_paths.h"

namespace corrax {
namespace {

class ActivationTest : public ::testing::Test {
 protected:
  CXRule rule() {
    CXRule r = bodies.add({{"<A> IS0 <B>", "", ""}, {"<B> IS0 <C>", "", ""}}, {"<A> IS0 <C>"},
                          std::nullopt);
    r.matched.insert(fact.word("<A>"), fact.word("ape"));
    return r;
  }
  Matching binding(std::string_view var, std::string_view value) {
    Matching m;
    m.insert(fact.word(var), fact.word(value));
    return m;
  }

  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
  RuleBodies bodies;
};

TEST_F(ActivationTest, EachFactoryMakesItsKindWithWhatItWasGiven) {
  const Activation with_paths = Activation::from_rule(rule(), fact("<A> IS0 ape"));
  const auto* r = std::get_if<RuleActivation>(&with_paths.kind);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rule.antecedents().fact, "<A> IS0 <B>");
  EXPECT_EQ(r->rule.more_antecedents().size(), 1u);
  EXPECT_EQ(r->rule.matched, rule().matched);
  ASSERT_TRUE(r->paths.has_value());
  EXPECT_EQ(r->paths->at(4).value, &fact.word("ape"));
  EXPECT_FALSE(std::get<RuleActivation>(Activation::from_rule(rule(), std::nullopt).kind).paths);

  const std::string told = "animal IS0 thing";
  const Activation f = Activation::from_fact(told, binding("<X1>", "animal"));
  const auto* fa = std::get_if<FactActivation>(&f.kind);
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(fa->fact.data(), told.data());  // a view of the told text, not a copy
  ASSERT_TRUE(fa->matching.has_value());
  EXPECT_EQ(*fa->matching, binding("<X1>", "animal"));
  EXPECT_FALSE(std::get<FactActivation>(Activation::from_fact(told, std::nullopt).kind).matching);

  const Activation m = Activation::from_matching(rule(), binding("<B>", "thing"));
  const auto* ma = std::get_if<MatchActivation>(&m.kind);
  ASSERT_NE(ma, nullptr);
  EXPECT_EQ(ma->rule.consequents()[0], "<A> IS0 <C>");
  EXPECT_EQ(*ma->matching, binding("<B>", "thing"));
}

TEST_F(ActivationTest, MovingKeepsTheRuleAndItsBindings) {
  std::deque<Activation> queue;
  for (int i = 0; i < 100; ++i) queue.push_back(Activation::from_matching(rule(), std::nullopt));
  Activation first = std::move(queue.front());
  queue.pop_front();
  const MatchActivation& a = std::get<MatchActivation>(first.kind);
  EXPECT_EQ(a.rule.matched.find(fact.word("<A>")), &fact.word("ape"));
  EXPECT_EQ(a.rule.more_antecedents().front().fact, "<B> IS0 <C>");
  EXPECT_EQ(queue.size(), 99u);
}

// A rule with antecedent <A> IS0 <B> is indexed as <X1> IS0 <X2> with the varmap back to its
// own variables; the bindings a fact finds in the tree come back in the rule's variables.
TEST_F(ActivationTest, TreeBindingsComeBackInTheRulesOwnVariables) {
  RuleSet rules{lexicon.empty_path()};
  Matching varmap;
  varmap.insert(lexicon.make_var(1), fact.word("<A>"));
  varmap.insert(lexicon.make_var(2), fact.word("<B>"));
  rules.follow_and_create_paths(fact("<X1> IS0 <X2>"), RuleRef{rule(), rules.share(varmap)}, 1);

  const RuleHits hits = rules.query_paths(fact("animal IS0 thing"));
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(hits[0].rules->size(), 1u);
  const RuleRef& ref = hits[0].rules->front();
  const Activation match =
      Activation::from_matching(CXRule(ref.rule), get_real_matching(hits[0].matching, ref.varmap));
  Matching expected = binding("<A>", "animal");
  expected.insert(fact.word("<B>"), fact.word("thing"));
  EXPECT_EQ(*std::get<MatchActivation>(match.kind).matching, expected);
  EXPECT_TRUE(get_real_matching(Matching{}, ref.varmap).empty());
}

}  // namespace
}  // namespace corrax
