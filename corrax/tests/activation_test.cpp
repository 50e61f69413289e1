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
  const RuleActivation r = Activation::from_rule(rule(), fact("<A> IS0 ape"));
  EXPECT_EQ(r.rule.antecedents().fact, "<A> IS0 <B>");
  EXPECT_EQ(r.rule.more_antecedents().size(), 1u);
  EXPECT_EQ(r.rule.matched, rule().matched);
  ASSERT_TRUE(r.paths.has_value());
  EXPECT_EQ(r.paths->at(4).value, &fact.word("ape"));
  EXPECT_FALSE(Activation::from_rule(rule(), std::nullopt).paths);

  const std::string told = "animal IS0 thing";
  const FactActivation f = Activation::from_fact(told, binding("<X1>", "animal"));
  EXPECT_EQ(f.fact.data(), told.data());  // a view of the told text, not a copy
  ASSERT_TRUE(f.matching.has_value());
  EXPECT_EQ(*f.matching, binding("<X1>", "animal"));
  EXPECT_EQ(f.fired_by, nullptr);
  EXPECT_FALSE(Activation::from_fact(told, std::nullopt).matching);

  const CXRule fired = rule();
  const FactActivation c("ape IS0 thing", fired, 7);
  EXPECT_EQ(c.fired_by, &fired.body());
  EXPECT_EQ(c.set_off_by, 7u);
  EXPECT_EQ(*c.matching, fired.matched);

  // the match's bindings join the rule's own, and its matched antecedent's fact is absent
  const MatchActivation m = Activation::from_matching(rule(), binding("<B>", "thing"));
  EXPECT_EQ(m.rule.consequents()[0], "<A> IS0 <C>");
  EXPECT_FALSE(m.rule.antecedents().fact);
  EXPECT_EQ(m.rule.antecedents().transforms, "");
  Matching both = binding("<A>", "ape");
  both.insert(fact.word("<B>"), fact.word("thing"));
  EXPECT_EQ(m.rule.matched, both);
  EXPECT_EQ(Activation::from_matching(rule()).rule.matched, rule().matched);
}

TEST_F(ActivationTest, TheTaggedActivationNamesItsKind) {
  const RuleActivation r = Activation::from_rule(rule(), std::nullopt);
  const MatchActivation m = Activation::from_matching(rule());
  const Activation of_rule{&r};
  const Activation of_match{&m};
  EXPECT_EQ(std::get<const RuleActivation*>(of_rule.kind), &r);
  EXPECT_EQ(std::get<const MatchActivation*>(of_match.kind), &m);
}

TEST_F(ActivationTest, MovingKeepsTheRuleAndItsBindings) {
  std::deque<MatchActivation> queue;
  for (int i = 0; i < 100; ++i) {
    queue.push_back(Activation::from_matching(rule(), binding("<C>", "thing")));
  }
  MatchActivation first = std::move(queue.front());
  queue.pop_front();
  EXPECT_EQ(first.rule.matched.find(fact.word("<A>")), &fact.word("ape"));
  EXPECT_EQ(first.rule.matched.find(fact.word("<C>")), &fact.word("thing"));
  EXPECT_EQ(first.rule.more_antecedents().front().fact, "<B> IS0 <C>");
  EXPECT_EQ(queue.size(), 99u);
}

// A rule with antecedent <A> IS0 <B> is indexed as <X1> IS0 <X2> with the varmap back to its
// own variables; the bindings a fact finds in the tree come back in the rule's variables.
TEST_F(ActivationTest, TreeBindingsComeBackInTheRulesOwnVariables) {
  RuleSet rules{lexicon.empty_path()};
  Matching varmap;
  varmap.insert(lexicon.make_var(1), fact.word("<A>"));
  varmap.insert(lexicon.make_var(2), fact.word("<B>"));
  rules.follow_and_create_paths(fact("<X1> IS0 <X2>"), RuleRef{rule(), rules.share(varmap)});

  const RuleHits hits = rules.query_paths(fact("animal IS0 thing"));
  ASSERT_EQ(hits.size(), 1u);
  ASSERT_EQ(hits[0].rules.size(), 1u);
  const RuleRef& ref = hits[0].rules.front();
  // the tree's binding of <A> replaces the one the rule had
  const MatchActivation match =
      Activation::from_matching(CXRule(ref.rule), get_real_matching(hits[0].bindings, ref.varmap));
  Matching expected = binding("<A>", "animal");
  expected.insert(fact.word("<B>"), fact.word("thing"));
  EXPECT_EQ(match.rule.matched, expected);
  EXPECT_TRUE(get_real_matching(Matching{}, ref.varmap).empty());
}

// Rebuilding a reference with a hit's bindings at once gives the rule that rebuilding it and
// binding them after gives, whether the store keeps its bindings as values (few) or whole
// (many).
TEST_F(ActivationTest, ReferenceBoundAtOnceIsTheReferenceBoundAfter) {
  for (const int extra : {0, 6}) {
    RuleSet rules{lexicon.empty_path()};
    CXRule told = rule();
    for (int i = 0; i < extra; ++i) {
      told.matched.insert(fact.word("<V" + std::to_string(i) + ">"), fact.word("thing"));
    }
    Matching varmap;
    varmap.insert(lexicon.make_var(1), fact.word("<A>"));
    varmap.insert(lexicon.make_var(2), fact.word("<B>"));
    rules.follow_and_create_paths(fact("<X1> IS0 <X2>"), RuleRef{told, rules.share(varmap)});

    const RuleHits hits = rules.query_paths(fact("animal IS0 thing"));
    ASSERT_EQ(hits.size(), 1u);
    RuleRef ref = hits[0].rules.front();
    add_real_bindings(hits[0].bindings, ref.varmap, ref.rule.matched);
    const CXRule bound = hits[0].rules.begin().bound(hits[0].bindings);
    EXPECT_EQ(bound.matched, ref.rule.matched) << extra;
    EXPECT_EQ(bound.matched.size(), 2u + static_cast<std::size_t>(extra));
    EXPECT_EQ(bound.matched.find(fact.word("<A>")), &fact.word("animal"));
    EXPECT_EQ(&bound.body(), &told.body());
    EXPECT_EQ(bound.antecedents().fact, told.antecedents().fact);
    EXPECT_EQ(bound.more_antecedents().size(), told.more_antecedents().size());
  }
}

}  // namespace
}  // namespace corrax
