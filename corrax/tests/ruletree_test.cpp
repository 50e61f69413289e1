// Tests of the rule set: where references are stored and what a fact's climb finds.
#include "corrax/src/ruletree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "corrax/src/canonical.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/ruletree_internal.h"
#include "corrax/tests/fact_paths.h"

namespace corrax {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A hit's bindings as a matching, each canonical variable bound once.
Matching matching_of(const RuleHit& hit) {
  Matching matching;
  for (const auto& [var, value] : hit.bindings) {
    EXPECT_FALSE(matching.contains(*var)) << var->text << " bound twice";
    matching.insert(*var, *value);
  }
  return matching;
}

class RuleSetTest : public ::testing::Test {
 protected:
  // Indexes a rule whose one consequent is `tag`, under the canonical antecedent `text`.
  void index(std::string_view text, std::string_view tag) { index(fact(text), tag); }
  void index(CXPaths paths, std::string_view tag) {
    RuleRef ref{bodies.add({Antecedents{}}, {tag}, std::nullopt), {}};
    rules.follow_and_create_paths(std::move(paths), std::move(ref));
  }

  // Each hit as "tag tag | <X1>=animal <X2>=thing", in the order found.
  std::vector<std::string> climb(std::string_view text) {
    return render(rules.query_paths(fact(text)));
  }
  std::vector<std::string> render(const RuleHits& hits) {
    std::vector<std::string> out;
    for (const RuleHit& hit : hits) {
      std::string row;
      for (const RuleRef& ref : hit.rules) row += std::string(ref.rule.consequents()[0]) + " ";
      row += "|";
      std::size_t shown = 0;
      const Matching matching = matching_of(hit);
      for (std::string_view var : {"<X1>", "<X2>", "<X3>"}) {
        if (const CXSegment* value = matching.find(fact.word(var))) {
          row += " " + std::string(var) + "=" + std::string(value->text);
          ++shown;
        }
      }
      EXPECT_EQ(shown, matching.size());
      out.push_back(row);
    }
    return out;
  }

  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
  RuleBodies bodies;
  RuleSet rules{lexicon.empty_path()};
};

// <X1> IS0 <X2> and <X1> IS0 <X1>: the root's slot leads to K1 (<X1>), K1's children to K2
// (IS0), K2's slot to K3 (<X2>, the first rule) and K2's vchildren to K4 (<X1>, the second).
TEST_F(RuleSetTest, BoundVariableGoesThroughVchildrenAndAFreshOneThroughTheSlot) {
  index("<X1> IS0 <X2>", "r1");
  index("<X1> IS0 <X1>", "r2");
  EXPECT_EQ(rules.node_count(), 4u);
  const RSNode* k1 = rules.root().uvar_child.node;
  ASSERT_NE(k1, nullptr);
  EXPECT_EQ(k1->value, &lexicon.make_var(1));
  EXPECT_TRUE(rules.root().children.empty() && rules.vchildren(rules.root()).empty());
  EXPECT_FALSE(k1->end());
  ASSERT_EQ(k1->children.size(), 1u);
  const RSNode* k2 = *k1->children.begin();
  EXPECT_EQ(k2->value->text, "IS0");
  const RSNode* k3 = k2->uvar_child.node;
  ASSERT_NE(k3, nullptr);
  EXPECT_EQ(k3->value, &lexicon.make_var(2));
  ASSERT_EQ(rules.vchildren(*k2).size(), 1u);
  const RSNode* k4 = *rules.vchildren(*k2).begin();
  EXPECT_EQ(k4->value, &lexicon.make_var(1));
  EXPECT_TRUE(k3->end() && k4->end());
  EXPECT_TRUE(rules.displaced(*k2).empty());

  const RuleHits hits = rules.query_paths(fact("thing IS0 thing"));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].rules, rules.rules_at(*k4));
  EXPECT_EQ(hits[1].rules, rules.rules_at(*k3));
  EXPECT_THAT(render(hits), ElementsAre("r2 | <X1>=thing", "r1 | <X1>=thing <X2>=thing"));
  EXPECT_THAT(climb("animal IS0 thing"), ElementsAre("r1 | <X1>=animal <X2>=thing"));
  // the bindings are the fact's own segments
  EXPECT_EQ(matching_of(hits[1]).find(lexicon.make_var(2)), fact("thing IS0 thing")[4].value);
}

TEST_F(RuleSetTest, ConstantAndVariableAntecedentsFoundByTheSameFact) {
  index("<X1> IS0 <X2>", "any");
  index("animal IS0 <X1>", "animal");
  index("animal IS0 thing", "exact");
  index("plant IS0 <X1>", "plant");
  EXPECT_THAT(climb("animal IS0 thing"),
              ElementsAre("exact |", "animal | <X1>=thing", "any | <X1>=animal <X2>=thing"));
  EXPECT_THAT(climb("animal\tIS0  stone"),
              ElementsAre("animal | <X1>=stone", "any | <X1>=animal <X2>=stone"));
}

TEST_F(RuleSetTest, RulesAtOneNodeComeBackTogetherInInsertionOrder) {
  index("<X1> ISA0 <X2>", "first");
  const std::size_t nodes = rules.node_count();
  index("<X1>  ISA0 <X2>", "second");
  index("<X1> ISA0 <X2>", "third");
  EXPECT_EQ(rules.node_count(), nodes);
  EXPECT_THAT(climb("human ISA0 primate"),
              ElementsAre("first second third | <X1>=human <X2>=primate"));
}

TEST_F(RuleSetTest, FactWithAnUnusedPredicateFindsNothing) {
  EXPECT_THAT(climb("animal IS0 thing"), IsEmpty());
  for (int n = 0; n < 50; ++n) {
    index("<X1> IS" + std::to_string(n) + " <X2>", "transitive");
    index("animal IS" + std::to_string(n) + " <X1>", "animal");
  }
  EXPECT_THAT(climb("animal IS77 thing"), IsEmpty());
  EXPECT_THAT(climb("animal IS7 thing"),
              ElementsAre("animal | <X1>=thing", "transitive | <X1>=animal <X2>=thing"));
}

// The visitor sees the hits in the order the list has them, each with the bindings of its own
// way there, though the climb reuses its storage of them; hits of a second fact follow.
TEST_F(RuleSetTest, VisitorSeesEachHitInOrderWithItsOwnBindings) {
  index("<X1> IS0 <X2>", "any");
  index("animal IS0 <X1>", "animal");
  index("animal IS0 thing", "exact");
  RuleHits seen;
  const auto visit = [&seen](RuleRefs refs, std::span<const Matching::Entry> bindings) {
    seen.push_back({refs, HitBindings(bindings.begin(), bindings.end())});
  };
  rules.query_paths(fact("animal IS0 thing"), visit);
  const std::vector<std::string> first = render(seen);
  rules.query_paths(fact("plant IS0 stone"), visit);
  EXPECT_THAT(render(seen),
              ElementsAre("exact |", "animal | <X1>=thing", "any | <X1>=animal <X2>=thing",
                          "any | <X1>=plant <X2>=stone"));
  EXPECT_EQ(render(rules.query_paths(fact("animal IS0 thing"))), first);
}

// An antecedent that ends one path early: its node has an entry and successors below it.
TEST_F(RuleSetTest, NodeOwnEntryComesAfterItsSuccessorsAndEvenWhenPathsRemain) {
  CXPaths two = fact("animal IS0 <X1>");
  two.pop_back();
  index(std::move(two), "short");
  index("animal IS0 <X1>", "long");
  index("animal IS0 thing", "exact");
  EXPECT_THAT(climb("animal IS0 thing"), ElementsAre("exact |", "long | <X1>=thing", "short |"));
}

// Antecedents that end at the first word: their nodes have no successors, and a fact with
// more paths after that word still finds them, through a constant or through a variable.
TEST_F(RuleSetTest, NodeWithoutSuccessorsIsFoundWithPathsLeft) {
  const auto first_word = [&](std::string_view text) {
    CXPaths paths = fact(text);
    paths.erase(paths.begin() + 2, paths.end());  // the top node and the first word
    return paths;
  };
  index(first_word("animal IS0 thing"), "animal");
  index(first_word("<X1> IS0 thing"), "any");
  EXPECT_THAT(climb("animal IS0 thing"), ElementsAre("animal |", "any | <X1>=animal"));
  EXPECT_THAT(climb("plant IS1 stone"), ElementsAre("any | <X1>=plant"));
}

// A grammar of three words in var-range positions, so a variable may stand in the middle too.
TEST_F(RuleSetTest, EveryBoundVariableWithTheFactsValueIsFollowed) {
  const auto words = [&](std::string_view a, std::string_view b, std::string_view c) {
    const CXSegment* top = &lexicon.intern("rfact3", std::string(a) + std::string(b), false);
    CXPaths paths;
    for (std::string_view w : {a, b, c}) paths.emplace_back(Chain{top, &fact.word(w)});
    return paths;
  };
  // after <X1> <X2>, vchildren holds both variables
  index(words("<X1>", "<X2>", "<X1>"), "x1");
  index(words("<X1>", "<X2>", "<X2>"), "x2");
  EXPECT_THAT(render(rules.query_paths(words("a", "b", "a"))), ElementsAre("x1 | <X1>=a <X2>=b"));
  EXPECT_THAT(render(rules.query_paths(words("a", "b", "b"))), ElementsAre("x2 | <X1>=a <X2>=b"));
  EXPECT_THAT(render(rules.query_paths(words("a", "b", "c"))), IsEmpty());
  // <X1> and <X2> both bound to a: the third word reaches the rules below each of them
  EXPECT_THAT(render(rules.query_paths(words("a", "a", "a"))),
              UnorderedElementsAre("x1 | <X1>=a <X2>=a", "x2 | <X1>=a <X2>=a"));
}

// A grammar with a sub-tree at a var-range position: "v_pair" over "a b", then IS0 and c.
TEST_F(RuleSetTest, VariableBindsAWholeSubTreeAndStepsOverIt) {
  index("<X1> IS0 <X2>", "r");
  const CXSegment* top = &lexicon.intern("rfact", "a b IS0 c", false);
  const CXSegment* pair = &lexicon.intern("v_pair", "a b", false);
  const CXSegment* blank = &lexicon.intern("WHITESPACE", " ", true);
  CXPaths paths;
  paths.emplace_back(Chain{top, pair});
  paths.emplace_back(Chain{top, pair, &fact.word("a")});
  paths.emplace_back(Chain{top, pair, blank});
  paths.emplace_back(Chain{top, pair, &fact.word("b")});
  paths.emplace_back(Chain{top, blank});
  paths.emplace_back(Chain{top, &lexicon.intern("pred", "IS0", true)});
  paths.emplace_back(Chain{top, blank});
  paths.emplace_back(Chain{top, &fact.word("c")});
  const RuleHits hits = rules.query_paths(paths);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(matching_of(hits[0]).find(lexicon.make_var(1)), pair);
  EXPECT_EQ(matching_of(hits[0]).find(lexicon.make_var(2))->text, "c");
}

// A grammar where a first variable can stand at two chains: "<X1>" directly below the top, or
// inside a "v_wrap" node. Both antecedents contest the root's slot.
TEST_F(RuleSetTest, ContestedSlotKeepsEarlierRulesReachable) {
  const auto wrapped = [&](std::string_view subject, std::string_view object) {
    CXPaths paths = fact(std::string(subject) + " IS0 " + std::string(object));
    const CXSegment* top = paths[0].segments[0];
    const CXSegment* wrap = &lexicon.intern("v_wrap", subject, false);
    paths[0] = CXPath(Chain{top, wrap, &fact.word(subject)});
    paths.insert(paths.begin(), CXPath(Chain{top, wrap}));
    return paths;
  };
  index("<X1> IS0 <X2>", "plain");
  index(wrapped("<X1>", "<X2>"), "wrapped");
  const RSNode* holder = rules.root().uvar_child.node;
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->length, 3u);
  ASSERT_EQ(rules.displaced(rules.root()).size(), 1u);

  EXPECT_THAT(climb("animal IS0 thing"), ElementsAre("plain | <X1>=animal <X2>=thing"));
  const std::vector<std::string> hits = render(rules.query_paths(wrapped("animal", "thing")));
  EXPECT_THAT(hits, ::testing::Contains("wrapped | <X1>=animal <X2>=thing"));

  // indexing the displaced shape again reuses its node
  const std::size_t nodes = rules.node_count();
  index("<X1> IS0 <X2>", "plain again");
  EXPECT_EQ(rules.node_count(), nodes);
  EXPECT_THAT(climb("animal IS0 thing"), ElementsAre("plain plain again | <X1>=animal <X2>=thing"));

  // the root's displaced holder moves with the set
  const RuleSet moved = std::move(rules);
  EXPECT_THAT(render(moved.query_paths(fact("animal IS0 thing"))),
              ElementsAre("plain plain again | <X1>=animal <X2>=thing"));
}

// References share what they have in common; each must still come back with its own rule
// position, bindings and varmap, in insertion order.
TEST_F(RuleSetTest, StoredReferencesComeBackWithTheirOwnBindingsAndPosition) {
  const CXRule told = bodies.add({{"a", "", ""}, {"b", "", ""}}, {"c"}, std::nullopt);
  Matching varmap;
  varmap.insert(lexicon.make_var(1), fact.word("<A>"));
  const SharedMatching shared = rules.share(varmap);
  const auto stored = [&](std::string_view bound, bool moved_on) {
    RuleRef ref{told, moved_on ? shared : SharedMatching()};
    if (moved_on) ref.rule.take_next_antecedent();
    ref.rule.clear_fact();
    if (!bound.empty()) ref.rule.matched.insert(fact.word("<A>"), fact.word(bound));
    rules.follow_and_create_paths(fact("<X1> IS0 <X2>"), std::move(ref));
  };
  stored("ape", true);
  stored("", false);
  stored("bee", true);
  const RuleHits hits = rules.query_paths(fact("animal IS0 thing"));
  ASSERT_EQ(hits.size(), 1u);
  std::vector<std::string> read;
  for (const RuleRef& ref : hits[0].rules) {
    const CXSegment* bound = ref.rule.matched.find(fact.word("<A>"));
    read.push_back(std::string(ref.rule.antecedents().fact.value_or("absent")) + " " +
                   std::string(ref.rule.more_antecedents().empty() ? "last" : "more") + " " +
                   (bound == nullptr ? "-" : std::string(bound->text)) + " " +
                   std::to_string(ref.varmap->size()));
  }
  EXPECT_THAT(read, ElementsAre("absent last ape 1", "absent more - 0", "absent last bee 1"));
  EXPECT_EQ(&hits[0].rules.front().rule.consequents(), &told.consequents());
}

// A reference keeps its bindings however many there are (a long rule's grow with every
// antecedent), in their order, also where references of one rule with other variables or
// other counts lie between them.
TEST_F(RuleSetTest, StoredBindingsComeBackAsStoredForEveryCount) {
  const CXRule told = bodies.add({{"a", "", ""}}, {"c"}, std::nullopt);
  const auto bound = [&](std::size_t n, std::string_view first) {
    Matching m;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string k = std::to_string(i);
      m.insert(fact.word(i == 0 ? std::string(first) : "<V" + k + ">"), fact.word("v" + k));
    }
    return m;
  };
  const Matching stored[] = {bound(2, "<A>"), bound(2, "<A>"), bound(0, ""),    bound(2, "<B>"),
                             bound(1, "<A>"), bound(4, "<A>"), bound(5, "<A>"), bound(9, "<A>"),
                             bound(5, "<A>"), bound(2, "<A>")};
  for (const Matching& m : stored) {
    RuleRef ref{told, {}};
    ref.rule.clear_fact();
    ref.rule.matched = m;
    rules.follow_and_create_paths(fact("<X1> IS0 <X2>"), std::move(ref));
  }
  const RuleHits hits = rules.query_paths(fact("ape IS0 animal"));
  ASSERT_EQ(hits.size(), 1u);
  std::vector<std::string> read;
  for (const RuleRef& ref : hits[0].rules) read.push_back(debug_form(ref.rule.matched));
  std::vector<std::string> want;
  for (const Matching& m : stored) want.push_back(debug_form(m));
  EXPECT_EQ(read, want);
}

TEST_F(RuleSetTest, EqualVarmapsAreKeptOnce) {
  const auto varmap = [&](std::string_view a, std::string_view b) {
    Matching m;
    m.insert(lexicon.make_var(1), fact.word(a));
    if (!b.empty()) m.insert(lexicon.make_var(2), fact.word(b));
    return m;
  };
  const SharedMatching ab = rules.share(varmap("<A>", "<B>"));
  EXPECT_EQ(*ab, varmap("<A>", "<B>"));
  Matching reordered;
  reordered.insert(lexicon.make_var(2), fact.word("<B>"));
  reordered.insert(lexicon.make_var(1), fact.word("<A>"));
  EXPECT_EQ(&*rules.share(reordered), &*ab);
  EXPECT_NE(&*rules.share(varmap("<A>", "<C>")), &*ab);
  EXPECT_NE(&*rules.share(varmap("<A>", "")), &*ab);
  EXPECT_EQ(&*rules.share(varmap("<A>", "<C>")), &*rules.share(varmap("<A>", "<C>")));
  // asked again after others, a varmap still comes back as its first copy
  EXPECT_EQ(&*rules.share(varmap("<A>", "<B>")), &*ab);
  EXPECT_TRUE(SharedMatching()->empty());
}

// References to one rule at its antecedents, in two sets at once: each comes back with its own
// antecedent, fact absence and varmap, and a set that goes away leaves the other's intact.
TEST_F(RuleSetTest, ReferencesOfOneRuleComeBackAsStoredInEachSet) {
  const CXRule told = bodies.add({{"a", "", ""}, {"b", "", ""}}, {"c"}, std::nullopt);
  CXRule second = told;
  second.take_next_antecedent();
  CXRule absent = second;
  absent.clear_fact();
  Matching named;
  named.insert(lexicon.make_var(1), fact.word("<A>"));
  struct Stored {
    const CXRule* rule;
    bool shared_varmap;
  };
  const Stored cases[] = {{&told, false}, {&second, false}, {&absent, false},
                          {&told, true},  {&absent, true},  {&told, false}};
  auto store_all = [&](RuleSet& set) {
    for (const Stored& c : cases) {
      const SharedMatching map = c.shared_varmap ? set.share(named) : SharedMatching();
      set.follow_and_create_paths(fact("<X1> IS0 <X2>"), RuleRef{*c.rule, map});
    }
  };
  auto check_all = [&](const RuleSet& set) {
    const RuleHits hits = set.query_paths(fact("ape IS0 animal"));
    ASSERT_EQ(hits.size(), 1u);
    std::size_t i = 0;
    for (const RuleRef& ref : hits[0].rules) {
      ASSERT_LT(i, std::size(cases));
      const CXRule& want = *cases[i].rule;
      EXPECT_EQ(ref.rule.antecedents().fact, want.antecedents().fact) << i;
      EXPECT_EQ(ref.rule.more_antecedents().size(), want.more_antecedents().size()) << i;
      EXPECT_EQ(&ref.rule.consequents(), &want.consequents()) << i;
      EXPECT_EQ(*ref.varmap, cases[i].shared_varmap ? named : Matching{}) << i;
      ++i;
    }
    EXPECT_EQ(i, std::size(cases));
  };
  store_all(rules);
  {
    RuleSet other{lexicon.empty_path()};
    store_all(other);
    check_all(other);
    const RuleSet moved = std::move(other);
    check_all(moved);
  }
  check_all(rules);
  store_all(rules);  // the heads are found again: the same references, once more
  const RuleHits hits = rules.query_paths(fact("ape IS0 animal"));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].rules.size(), 2 * std::size(cases));
}

// Indexing rules in their own variables gives what renaming, sharing and the plain walk give:
// the same nodes, the same references in the same order, each with its varmap. Antecedents
// come again after others, many of them, with variables named and ordered otherwise, and in
// shapes the renaming rebuilds.
TEST_F(RuleSetTest, IndexedRulesLandWhereTheirCanonicalAntecedentsLead) {
  const CXSegment* top = &lexicon.intern("rfact", "", false);
  const CXSegment* wrap = &lexicon.intern("v_wrap", "<A>", false);
  const auto wrapped = [&](std::string_view object) {
    CXPaths paths = fact("<A> IS0 " + std::string(object));
    paths[0] = CXPath(Chain{top, wrap, &fact.word("<A>")});
    paths.insert(paths.begin(), CXPath(Chain{top, wrap}));
    return paths;
  };
  // "<A>" above a leaf: renamed with the leaf "<A>", which cuts the path there
  const auto inner = [&](std::string_view above) {
    const CXSegment* var = &lexicon.intern("var", above, false);
    CXPaths paths;
    paths.emplace_back(Chain{top, &fact.word("<A>")});
    paths.emplace_back(Chain{top, var, &fact.word("x")});
    paths.emplace_back(Chain{top, &fact.word("<B>")});
    return paths;
  };
  const auto long_one = [&](std::string_view last) {
    CXPaths paths;
    for (std::string_view w : {"<A>", "IS0", "<B>", "IS1", "<A>"}) {
      paths.emplace_back(Chain{top, &fact.predicate(w)});
    }
    paths.emplace_back(Chain{top, &fact.word(last)});
    return paths;
  };
  std::vector<CXPaths> antecedents;
  for (int n = 0; n < 100; ++n) {
    const std::string is = " IS" + std::to_string(n % 40) + " ";
    antecedents.push_back(fact("<A>" + is + "<B>"));
    antecedents.push_back(fact("<B>" + is + "<A>"));
    antecedents.push_back(fact("animal" + is + "<B>"));
    antecedents.push_back(fact("<B>" + is + "<B>"));
    antecedents.push_back(fact("<X2>" + is + "thing"));
  }
  antecedents.push_back(wrapped("<B>"));
  antecedents.push_back(wrapped("<B>"));
  for (std::string_view above : {"<A>", "<C>", "<A>", "<C>"}) antecedents.push_back(inner(above));
  antecedents.push_back(long_one("<C>"));
  antecedents.push_back(long_one("<C>"));
  antecedents.push_back(long_one("<A>"));

  RuleSet model{lexicon.empty_path()};
  std::deque<std::string> tags;  // the bodies keep views of them
  for (std::size_t i = 0; i < antecedents.size(); ++i) {
    const std::string& tag = tags.emplace_back("r" + std::to_string(i));
    CXRule rule = bodies.add({{"a", "", ""}}, {tag}, std::nullopt);
    rule.matched.insert(fact.word("<Z>"), fact.word(tag));
    rule.clear_fact();
    CXPaths renamed = antecedents[i];
    const Matching inverse = rename_to_canonical(renamed, fact.reader);
    model.follow_and_create_paths(std::move(renamed), RuleRef{rule, model.share(inverse)});
    rules.index_rule(CXPaths(antecedents[i]), rule, fact.reader);
  }
  EXPECT_EQ(rules.node_count(), model.node_count());

  // each reference as "r7 <X1>=<B> <X2>=<A> z=r7"
  const auto found = [&](const RuleSet& set, const CXPaths& paths) {
    std::vector<std::string> out;
    for (const RuleHit& hit : set.query_paths(paths)) {
      for (const RuleRef& ref : hit.rules) {
        std::string row(ref.rule.consequents()[0]);
        for (std::size_t n = 1; n <= ref.varmap->size(); ++n) {
          const CXSegment* own = ref.varmap->find(lexicon.make_var(n));
          row += " <X" + std::to_string(n) + ">=" + (own ? std::string(own->text) : "?");
        }
        row += " z=" + std::string(ref.rule.matched.find(fact.word("<Z>"))->text);
        out.push_back(row);
      }
    }
    return out;
  };
  std::vector<CXPaths> facts;
  for (int n : {0, 7, 39}) {
    const std::string is = " IS" + std::to_string(n) + " ";
    facts.push_back(fact("animal" + is + "thing"));
    facts.push_back(fact("thing" + is + "thing"));
    facts.push_back(fact("animal" + is + "animal"));
  }
  facts.push_back(wrapped("thing"));
  facts.push_back(long_one("ape"));
  for (const CXPaths& paths : facts) {
    const std::vector<std::string> want = found(model, paths);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(found(rules, paths), want);
  }
  EXPECT_THAT(found(rules, fact("animal IS7 animal")),
              ::testing::IsSupersetOf({"r35 <X1>=<A> <X2>=<B> z=r35", "r36 <X1>=<B> <X2>=<A> z=r36",
                                       "r38 <X1>=<B> z=r38", "r237 <X1>=<B> z=r237"}));
}

}  // namespace
}  // namespace corrax
