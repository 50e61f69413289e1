// Tests of the fact set: insertion, ask_fact against a scan of the stored facts, map shapes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "corrax/src/facttree_internal.h"
#include "corrax/src/lexicon.h"
#include "corrax/tests/fact_paths.h"

namespace corrax {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// The one successor of a map that must hold exactly one.
const FSNode* only(const FSMap& map) {
  EXPECT_EQ(map.size(), 1u);
  const FSNode* child = nullptr;
  map.for_each([&](const FSEntry& e) {
    child = e.child;
    return true;
  });
  return child;
}

class FactSetTest : public ::testing::Test {
 protected:
  void add(std::string_view text) { facts.add_fact(fact(text)); }
  bool known(std::string_view text) { return facts.ask_fact_bool(fact(text)); }

  // Each answer as "<X1>=animal <X2>=thing", variables in the order given.
  std::vector<std::string> ask(std::string_view text,
                               std::vector<std::string_view> vars = {"<X1>", "<X2>"}) {
    std::vector<std::string> rendered;
    for (const Matching& m : facts.ask_fact(fact(text)).matchings)
      rendered.push_back(render(m, vars));
    return rendered;
  }
  // The same through the query that hands the answers on one by one; they must come as the
  // collected ones do, in the same order, with the same unique hit.
  std::vector<std::string> ask_each(std::string_view text,
                                    std::vector<std::string_view> vars = {"<X1>", "<X2>"}) {
    return ask_each(fact(text), vars);
  }
  std::vector<std::string> ask_each(const CXPaths& query, std::vector<std::string_view> vars) {
    std::vector<std::string> rendered;
    const bool unique_hit =
        facts.ask_fact(query, [&](const Matching& m) { rendered.push_back(render(m, vars)); });
    EXPECT_EQ(unique_hit, facts.ask_fact(query).unique_hit);
    return rendered;
  }
  std::string render(const Matching& m, const std::vector<std::string_view>& vars) {
    std::string out;
    std::size_t shown = 0;
    for (std::string_view var : vars) {
      const CXSegment* value = m.find(fact.word(var));
      if (value == nullptr) continue;
      if (!out.empty()) out += ' ';
      out += std::string(var) + "=" + std::string(value->text);
      ++shown;
    }
    EXPECT_EQ(shown, m.size()) << "a binding outside " << out;
    return out;
  }

  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
  FactTree facts;
};

// The set callers hold answers as its tree does, and a set moved keeps its facts.
TEST_F(FactSetTest, TheSetAnswersAsItsTreeAndMovesWhole) {
  FactSet set;
  const char* const told[] = {"animal IS1 thing", "mammal IS1 animal", "dog IS2 mammal",
                              "animal IS1 thing"};
  for (const char* text : told) EXPECT_EQ(set.add_fact(fact(text)), facts.add_fact(fact(text)));
  FactSet moved(std::move(set));
  EXPECT_EQ(moved.node_count(), facts.node_count());
  const char* const questions[] = {"<X1> IS1 <X2>", "<X1> IS2 mammal", "dog IS1 <X2>",
                                   "mammal IS1 animal", "thing IS1 animal"};
  for (const char* question : questions) {
    std::vector<std::string> from_set;
    for (const Matching& m : moved.ask_fact(fact(question)).matchings) {
      from_set.push_back(render(m, {"<X1>", "<X2>"}));
    }
    EXPECT_EQ(from_set, ask(question)) << question;
    EXPECT_EQ(moved.ask_fact_bool(fact(question)), known(question)) << question;
    EXPECT_EQ(moved.has_walk(fact(question)), facts.has_walk(fact(question))) << question;
  }
  EXPECT_EQ(moved.indexed_shapes(), facts.indexed_shapes());
}

TEST_F(FactSetTest, OneNodePerNonEmptyPath) {
  add("animal IS0 thing");
  EXPECT_EQ(facts.node_count(), 3u);
  EXPECT_TRUE(facts.root.children.empty());
  const FSNode* subject = only(facts.root.lchildren);
  ASSERT_NE(subject, nullptr);
  EXPECT_TRUE(subject->lchildren.empty());
  const FSNode* relation = only(subject->children);
  ASSERT_NE(relation, nullptr);
  EXPECT_TRUE(relation->children.empty());
  const FSNode* object = only(relation->lchildren);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->children.empty() && object->lchildren.empty());

  add("animal IS0 plant");
  EXPECT_EQ(facts.node_count(), 4u);
  EXPECT_EQ(relation->lchildren.size(), 2u);
  add("plant IS0 thing");
  EXPECT_EQ(facts.node_count(), 7u);
  EXPECT_EQ(facts.root.lchildren.size(), 2u);
}

TEST_F(FactSetTest, StoringAgainCreatesNothingAndWhiteSpaceDoesNotCount) {
  add("animal IS0 thing");
  add("animal IS0 thing");
  EXPECT_EQ(facts.node_count(), 3u);
  add("animal  IS0\tthing");
  EXPECT_EQ(facts.node_count(), 3u);
  EXPECT_TRUE(known("animal \t IS0  thing"));
  EXPECT_THAT(ask("animal\tIS0 thing"), ElementsAre(""));
}

TEST_F(FactSetTest, GroundQueryGivesOneEmptyMatchingOrNothing) {
  add("animal IS0 thing");
  add("plant IS1 thing");
  const struct {
    std::string_view query;
    bool stored;
  } cases[] = {{"animal IS0 thing", true},  {"plant IS1 thing", true},
               {"animal IS1 thing", false}, {"thing IS0 animal", false},
               {"plant IS0 thing", false},  {"animal IS0 plant", false}};
  for (const auto& c : cases) {
    const FactAnswers answers = facts.ask_fact(fact(c.query));
    EXPECT_EQ(answers.matchings.size(), c.stored ? 1u : 0u) << c.query;
    if (c.stored) {
      EXPECT_TRUE(answers.matchings[0].empty()) << c.query;
    }
    EXPECT_FALSE(answers.unique_hit) << c.query;
    EXPECT_EQ(known(c.query), c.stored) << c.query;
  }
}

TEST_F(FactSetTest, VariablesBindEveryStoredValue) {
  add("animal IS0 thing");
  add("plant IS0 thing");
  add("stone IS1 thing");
  add("animal IS0 plant");
  EXPECT_THAT(ask("<X1> IS0 thing"), UnorderedElementsAre("<X1>=animal", "<X1>=plant"));
  EXPECT_THAT(ask("animal IS0 <X2>"), UnorderedElementsAre("<X2>=thing", "<X2>=plant"));
  EXPECT_THAT(ask("<X1> IS0 <X2>"),
              UnorderedElementsAre("<X1>=animal <X2>=thing", "<X1>=plant <X2>=thing",
                                   "<X1>=animal <X2>=plant"));
  // the binding is the stored value's segment itself
  const FactAnswers answers = facts.ask_fact(fact("stone IS1 <X1>"));
  ASSERT_EQ(answers.matchings.size(), 1u);
  EXPECT_EQ(answers.matchings[0].find(fact.word("<X1>")), &fact.word("thing"));
}

TEST_F(FactSetTest, RepeatedVariableMustTakeTheSameValue) {
  add("thing IS0 thing");
  add("animal IS0 thing");
  add("animal IS1 animal");
  EXPECT_THAT(ask("<X1> IS0 <X1>"), ElementsAre("<X1>=thing"));
  EXPECT_THAT(ask("<X1> IS1 <X1>"), ElementsAre("<X1>=animal"));
  EXPECT_TRUE(facts.ask_fact_bool(fact("<X1> IS0 <X1>")));
}

TEST_F(FactSetTest, AbsentPredicateOrConstantPositionFindsNothing) {
  add("animal IS0 thing");
  EXPECT_THAT(ask("<X1> IS9 <X2>"), IsEmpty());
  EXPECT_FALSE(known("<X1> IS9 <X2>"));
  // a variable only enumerates var-range successors, never the constant ones
  EXPECT_THAT(ask("animal <X1> thing"), IsEmpty());
  EXPECT_THAT(ask("<X1> IS0 plant"), IsEmpty());
}

TEST_F(FactSetTest, EmptySetAnswersNothing) {
  EXPECT_THAT(ask("<X1> IS0 <X2>"), IsEmpty());
  EXPECT_FALSE(known("animal IS0 thing"));
  EXPECT_EQ(facts.node_count(), 0u);
}

// Random stored facts over a small vocabulary; every query pattern is checked against a plain
// scan of the stored triples.
TEST_F(FactSetTest, AskFactAgreesWithAScanOfStoredFacts) {
  const std::array<std::string_view, 5> words = {"a", "b", "c", "d", "e"};
  const std::array<std::string_view, 3> preds = {"IS0", "IS1", "ISA2"};
  const std::array<std::string_view, 3> blanks = {" ", "  ", "\t"};
  std::mt19937 random(20240611);
  const auto pick = [&random](const auto& list) { return list[random() % list.size()]; };
  const auto text = [&](std::string_view s, std::string_view p, std::string_view o) {
    return std::string(s) + std::string(pick(blanks)) + std::string(p) + std::string(pick(blanks)) +
           std::string(o);
  };

  using Triple = std::array<std::string, 3>;
  std::set<Triple> model;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 15; ++i) {
      const Triple t = {std::string(pick(words)), std::string(pick(preds)),
                        std::string(pick(words))};
      EXPECT_EQ(known(text(t[0], t[1], t[2])), model.count(t) == 1);
      const std::size_t before = facts.node_count();
      EXPECT_EQ(facts.add_fact(fact(text(t[0], t[1], t[2]))), model.count(t) == 0);
      if (model.count(t) == 1) {
        EXPECT_EQ(facts.node_count(), before);
      }
      model.insert(t);
    }
    // subject and object each a word, <X1> or <X2>
    std::vector<std::string_view> terms(words.begin(), words.end());
    terms.push_back("<X1>");
    terms.push_back("<X2>");
    for (std::string_view s : terms) {
      for (std::string_view p : preds) {
        for (std::string_view o : terms) {
          std::vector<std::string> expected;
          for (const Triple& t : model) {
            if (t[1] != p) continue;
            std::string x1, x2;
            const auto fits = [&](std::string_view term, const std::string& value) {
              std::string* slot = term == "<X1>" ? &x1 : term == "<X2>" ? &x2 : nullptr;
              if (slot == nullptr) return term == value;
              if (!slot->empty()) return *slot == value;
              *slot = value;
              return true;
            };
            if (!fits(s, t[0]) || !fits(o, t[2])) continue;
            std::string row;
            if (!x1.empty()) row = "<X1>=" + x1;
            if (!x2.empty()) row += (row.empty() ? "" : " ") + ("<X2>=" + x2);
            expected.push_back(row);
          }
          const std::string query = text(s, p, o);
          const std::vector<std::string> answers = ask(query);
          EXPECT_THAT(answers, UnorderedElementsAreArray(expected)) << query;
          EXPECT_EQ(ask_each(query), answers) << query;
          EXPECT_EQ(known(query), !expected.empty()) << query;
        }
      }
    }
  }
}

// Questions that leave the subject open and bind what follows it are answered from an index
// once they have been asked often enough. Every question, before and after, and with facts
// stored between them (new subjects, and new facts of early subjects, whose positions come out
// of order), must answer as the plain walk of the tree does: the same matchings in the same
// order, the same unique hit.
class IndexedQuestionTest : public FactSetTest {
 protected:
  // The answers of the plain walk, which consults no index.
  std::vector<std::string> walk(const CXPaths& query, bool& unique_hit) {
    FactMatchings found;
    unique_hit = facts.root.query_paths(query, 0, Matching{}, found);
    std::vector<std::string> rendered;
    for (const Matching& m : found) rendered.push_back(render(m, {"<X1>", "<X2>"}));
    return rendered;
  }
  void expect_as_walk(const CXPaths& query, const std::string& text) {
    bool unique_hit = false;
    const std::vector<std::string> expected = walk(query, unique_hit);
    const FactAnswers answers = facts.ask_fact(query);
    std::vector<std::string> rendered;
    for (const Matching& m : answers.matchings) rendered.push_back(render(m, {"<X1>", "<X2>"}));
    EXPECT_EQ(rendered, expected) << text;
    EXPECT_EQ(answers.unique_hit, unique_hit) << text;
    EXPECT_EQ(ask_each(query, {"<X1>", "<X2>"}), expected) << text;
    EXPECT_EQ(facts.ask_fact_bool(query), !expected.empty()) << text;
  }
  void expect_as_walk(const std::string& text) { expect_as_walk(fact(text), text); }
};

TEST_F(IndexedQuestionTest, AnswersAsThePlainWalkWhileFactsAreAdded) {
  std::vector<std::string> subjects;
  for (int i = 0; i < 40; ++i) subjects.push_back("w" + std::to_string(i));
  const std::array<std::string, 4> objects = {"o0", "o1", "w3", "w17"};
  const std::array<std::string, 3> preds = {"IS0", "IS1", "ISA2"};
  std::mt19937 random(27);
  const auto pick = [&random](const auto& list) { return list[random() % list.size()]; };
  const auto store = [&](std::size_t count, std::size_t first_subjects) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& subject = subjects[random() % first_subjects];
      add(subject + " " + pick(preds) + " " + pick(objects));
    }
  };
  // the subjects' map is a table from the start; later rounds bring new subjects too
  store(60, 20);
  expect_as_walk("<X1> IS1 o1");
  EXPECT_EQ(facts.indexed_shapes(), 0u) << "a question asked once builds no index";
  for (int round = 0; round < 6; ++round) {
    for (int ask_again = 0; ask_again < 3; ++ask_again) {
      for (const std::string& p : preds) {
        for (const std::string& o : objects) expect_as_walk("<X1> " + p + " " + o);
        expect_as_walk("<X1> " + p + " <X2>");
        expect_as_walk("<X1> " + p + " <X1>");
        expect_as_walk("w3 " + p + " <X2>");
        expect_as_walk("<X1> " + p + " nothing");
      }
      expect_as_walk("<X1> <X2> o0");
      expect_as_walk("<X1> IS7 o0");
    }
    store(25, round < 3 ? 20 + 5 * round : subjects.size());
  }
  // subject open: at the root, for each relation one shape of one bound step and one of two,
  // and IS7, which no fact has, of two
  EXPECT_EQ(facts.indexed_shapes(), 2 * preds.size() + 1);
}

TEST_F(IndexedQuestionTest, UniqueValuesBelowAnIndexedPosition) {
  // ages sit at a unique position below each subject: a new age replaces the old, and the
  // walk of an answer passes a unique position
  const auto age = [this](const std::string& who, const std::string& value) {
    const CXSegment& number = lexicon.intern(value[0] == '<' ? "var" : "v_u_num", value, true);
    const std::string text = who + " AGE1 " + value;
    const CXSegment* top = &lexicon.intern("rfact", text, false);
    CXPaths paths;
    paths.emplace_back(Chain{top, &fact.word(who)});
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &lexicon.intern("pred", "AGE1", true)});
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &number});
    return paths;
  };
  std::mt19937 random(31);
  for (int round = 0; round < 40; ++round) {
    const std::string who = "p" + std::to_string(random() % 24);
    facts.add_fact(age(who, std::to_string(30 + random() % 4)));
    for (int ask_again = 0; ask_again < 4; ++ask_again) {
      for (const std::string value : {"30", "31", "32", "33", "34"}) {
        expect_as_walk(age("<X1>", value), "<X1> AGE1 " + value);
      }
      expect_as_walk(age("<X1>", "<X2>"), "<X1> AGE1 <X2>");
    }
  }
  EXPECT_GT(facts.indexed_shapes(), 0u);
}

// A unique value at the open position itself empties the map whose positions an index keeps.
TEST_F(IndexedQuestionTest, AUniqueValueAtTheOpenPositionEmptiesItsIndex) {
  const auto numbered = [this](const std::string& number) {
    const std::string text = number + " IS0 o1";
    const CXSegment* top = &lexicon.intern("rfact", text, false);
    CXPaths paths;
    paths.emplace_back(Chain{top, &lexicon.intern("v_u_num", number, true)});
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &fact.predicate("IS0")});
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &fact.word("o1")});
    return paths;
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 30; ++i) add("w" + std::to_string(i) + " IS0 o" + std::to_string(i % 3));
    for (int ask_again = 0; ask_again < 20; ++ask_again) expect_as_walk("<X1> IS0 o1");
    EXPECT_EQ(facts.indexed_shapes(), 1u) << round;
    facts.add_fact(numbered(std::to_string(round)));
    EXPECT_EQ(facts.indexed_shapes(), 0u) << round;
    expect_as_walk("<X1> IS0 o1");
  }
}

TEST_F(IndexedQuestionTest, SubTreesTurnTheIndexesOff) {
  for (int i = 0; i < 30; ++i) add("w" + std::to_string(i) + " IS0 o" + std::to_string(i % 3));
  for (int ask_again = 0; ask_again < 20; ++ask_again) expect_as_walk("<X1> IS0 o1");
  EXPECT_EQ(facts.indexed_shapes(), 1u);
  // a pair at the subject's position: "[a b] IS0 o1"
  const CXSegment* top = &lexicon.intern("rfact", "a b IS0 o1", false);
  const CXSegment* pair = &lexicon.intern("v_pair", "a b", false);
  CXPaths paths;
  paths.emplace_back(Chain{top, pair});
  paths.emplace_back(Chain{top, pair, &fact.word("a")});
  paths.emplace_back(Chain{top, pair, &lexicon.intern("WHITESPACE", " ", true)});
  paths.emplace_back(Chain{top, pair, &fact.word("b")});
  paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
  paths.emplace_back(Chain{top, &fact.predicate("IS0")});
  paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
  paths.emplace_back(Chain{top, &fact.word("o1")});
  facts.add_fact(paths);
  add("w40 IS0 o1");
  for (int ask_again = 0; ask_again < 20; ++ask_again) expect_as_walk("<X1> IS0 o1");
  EXPECT_EQ(facts.indexed_shapes(), 0u);
  EXPECT_THAT(ask("<X1> IS0 o1"), testing::Contains("<X1>=a b"));
}

// Facts cut short after one or two words: the last node of one fact's walk may later get
// successors from a longer fact, and those must stay below that node alone, never below the
// end of another fact. A fact is present when its walk is a beginning of a stored one.
TEST_F(FactSetTest, LongerFactsGrowBelowTheirOwnEndOnly) {
  const std::array<std::string_view, 3> words = {"a", "b", "c"};
  const std::array<std::string_view, 2> preds = {"IS0", "IS1"};
  const auto cut = [&](std::string_view s, std::string_view p, std::string_view o,
                       std::size_t keep) {
    CXPaths paths = fact(std::string(s) + " " + std::string(p) + " " + std::string(o));
    while (paths.size() > 2 * keep - 1) paths.pop_back();  // words and the blanks between
    return paths;
  };
  using Walk = std::vector<std::string>;
  std::vector<Walk> stored;
  std::mt19937 random(5);
  for (int i = 0; i < 60; ++i) {
    const Walk told = {std::string(words[random() % 3]), std::string(preds[random() % 2]),
                       std::string(words[random() % 3])};
    const std::size_t keep = 1 + random() % 3;
    facts.add_fact(cut(told[0], told[1], told[2], keep));
    stored.push_back(Walk(told.begin(), told.begin() + static_cast<std::ptrdiff_t>(keep)));
    for (std::string_view s : words) {
      for (std::string_view p : preds) {
        for (std::string_view o : words) {
          for (std::size_t k = 1; k <= 3; ++k) {
            const Walk q = Walk{std::string(s), std::string(p), std::string(o)};
            const Walk query(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(k));
            const bool expected = std::any_of(stored.begin(), stored.end(), [&](const Walk& w) {
              return w.size() >= k && std::equal(query.begin(), query.end(), w.begin());
            });
            ASSERT_EQ(facts.ask_fact_bool(cut(s, p, o, k)), expected)
                << "after " << i << " facts: " << s << " " << p << " " << o << " cut to " << k;
          }
        }
      }
    }
  }
  // one node per distinct beginning of a stored walk
  std::set<Walk> beginnings;
  for (const Walk& w : stored) {
    for (std::size_t k = 1; k <= w.size(); ++k) {
      beginnings.insert(Walk(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(k)));
    }
  }
  EXPECT_EQ(facts.node_count(), beginnings.size());
}

// Facts of a grammar with a unique var-range position: "v_u_num" holds one value per parent.
class UniquePositionTest : public FactSetTest {
 protected:
  CXPaths age(std::string_view who, std::string_view value) {
    return triple(fact.word(who), "AGE1", number(value));
  }
  // The same with the unique position first: "31 AGED1 bob".
  CXPaths aged(std::string_view value, std::string_view who) {
    return triple(number(value), "AGED1", fact.word(who));
  }

 private:
  const CXSegment& number(std::string_view value) {
    return lexicon.intern(value[0] == '<' ? "var" : "v_u_num", value, true);
  }
  CXPaths triple(const CXSegment& subject, std::string_view pred, const CXSegment& object) {
    const std::string text =
        std::string(subject.text) + " " + std::string(pred) + " " + std::string(object.text);
    const CXSegment* top = &lexicon.intern("rfact", text, false);
    CXPaths paths;
    paths.emplace_back(Chain{top, &subject});
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &lexicon.intern("pred", pred, true)});
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &object});
    return paths;
  }
};

TEST_F(UniquePositionTest, LatestValueReplacesTheEarlierOne) {
  facts.add_fact(age("bob", "30"));
  facts.add_fact(age("ann", "40"));
  facts.add_fact(age("bob", "31"));
  EXPECT_FALSE(facts.ask_fact_bool(age("bob", "30")));
  EXPECT_TRUE(facts.ask_fact_bool(age("ann", "40")));

  const FactAnswers stored = facts.ask_fact(age("bob", "31"));
  EXPECT_EQ(stored.matchings.size(), 1u);
  EXPECT_TRUE(stored.unique_hit);

  const FactAnswers query = facts.ask_fact(age("bob", "<X1>"));
  ASSERT_EQ(query.matchings.size(), 1u);
  EXPECT_EQ(query.matchings[0].find(fact.word("<X1>"))->text, "31");
  EXPECT_TRUE(query.unique_hit);

  const FactAnswers absent = facts.ask_fact(age("bob", "30"));
  EXPECT_TRUE(absent.matchings.empty());
  EXPECT_FALSE(absent.unique_hit);
}

// The set says once it may have dropped a fact, and only then: a unique position that takes
// its first value, or a value it holds, drops nothing; one that takes another value does.
TEST_F(UniquePositionTest, SaysWhenAFactMayHaveBeenDropped) {
  const struct {
    std::vector<std::pair<std::string_view, std::string_view>> ages;  // told in order
    bool dropped;
  } cases[] = {
      {{}, false},
      {{{"bob", "30"}}, false},
      {{{"bob", "30"}, {"ann", "40"}, {"bob", "30"}}, false},
      {{{"bob", "30"}, {"bob", "31"}}, true},
      {{{"bob", "30"}, {"bob", "31"}, {"bob", "30"}}, true},
  };
  for (const auto& c : cases) {
    FactSet set;
    std::string told;
    for (const auto& [who, value] : c.ages) {
      set.add_fact(age(who, value));
      told += std::string(who) + " " + std::string(value) + "; ";
    }
    EXPECT_EQ(set.may_have_dropped(), c.dropped) << told;
    // what the set still holds agrees: a dropped fact is one of those told
    std::size_t held = 0;
    for (const auto& [who, value] : c.ages) held += set.has_walk(age(who, value)) ? 1 : 0;
    EXPECT_EQ(held < c.ages.size(), c.dropped) << told;
  }
}

// The unique hit records a unique position passed on the way down, whether or not the walk
// then finds a fact, and below an unbound variable the walk under its value.
TEST_F(UniquePositionTest, UniqueHitCountsEveryUniquePositionPassed) {
  facts.add_fact(aged("31", "bob"));
  facts.add_fact(aged("31", "ann"));
  const struct {
    CXPaths query;
    std::size_t matchings;
    bool unique_hit;
  } cases[] = {
      {aged("31", "bob"), 1, true},  {aged("31", "<X1>"), 2, true},  {aged("31", "cid"), 0, true},
      {aged("30", "bob"), 0, false}, {aged("<X1>", "ann"), 1, true}, {aged("<X1>", "cid"), 0, true},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(c.query[0].value->text) + " " +
                             std::string(c.query[2].value->text) + " " +
                             std::string(c.query[4].value->text);
    const FactAnswers answers = facts.ask_fact(c.query);
    EXPECT_EQ(answers.matchings.size(), c.matchings) << text;
    EXPECT_EQ(answers.unique_hit, c.unique_hit) << text;
    EXPECT_EQ(ask_each(c.query, {"<X1>"}).size(), c.matchings) << text;
    EXPECT_EQ(facts.ask_fact_bool(c.query), c.matchings > 0) << text;
  }
}

// A grammar whose var-range position can hold a sub-tree: "v_pair" spans two words, e.g.
// "[a b] IS0 c" has the paths pair, a, blank, b (below the pair), blank, IS0, blank, c.
class SubTreeTest : public FactSetTest {
 protected:
  // `pairs` are the texts of the nested pairs, outermost first, all spanning `a ws b`.
  CXPaths nested(std::vector<std::string_view> pairs, std::string_view a, std::string_view ws,
                 std::string_view b, std::string_view object) {
    const std::string inner = std::string(a) + std::string(ws) + std::string(b);
    const CXSegment* top = &lexicon.intern("rfact", inner + " IS0 " + std::string(object), false);
    CXPaths paths;
    Chain chain{top};
    for (std::string_view name : pairs) {
      chain.push_back(&lexicon.intern(name, inner, false));
      paths.emplace_back(chain);
    }
    const auto below = [&](const CXSegment& leaf) {
      Chain c = chain;
      c.push_back(&leaf);
      paths.emplace_back(std::move(c));
    };
    below(fact.word(a));
    below(lexicon.intern("WHITESPACE", ws, true));
    below(fact.word(b));
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &lexicon.intern("pred", "IS0", true)});
    paths.emplace_back(Chain{top, &lexicon.intern("WHITESPACE", " ", true)});
    paths.emplace_back(Chain{top, &fact.word(object)});
    return paths;
  }
};

TEST_F(SubTreeTest, VariableBindsTheWholeSubTreeAndContinuesAfterIt) {
  EXPECT_TRUE(facts.add_fact(nested({"v_pair"}, "a", " ", "b", "c")));
  EXPECT_FALSE(facts.add_fact(nested({"v_pair"}, "a", " ", "b", "c")));
  // the pair and its three non-empty paths below: pair, a, b, IS0, c
  EXPECT_EQ(facts.node_count(), 5u);
  EXPECT_TRUE(facts.ask_fact_bool(nested({"v_pair"}, "a", " ", "b", "c")));
  EXPECT_THAT(ask("<X1> IS0 c"), ElementsAre("<X1>=a b"));
  EXPECT_THAT(ask("<X1> IS0 <X2>"), ElementsAre("<X1>=a b <X2>=c"));
  EXPECT_THAT(ask("<X1> IS0 d"), IsEmpty());
}

TEST_F(SubTreeTest, NestedSubTreesEndingTogetherAreBothLinked) {
  facts.add_fact(nested({"v_outer", "v_pair"}, "a", " ", "b", "c"));
  EXPECT_THAT(ask("<X1> IS0 c"), UnorderedElementsAre("<X1>=a b", "<X1>=a b"));
  std::set<std::string_view> names;
  for (const Matching& m : facts.ask_fact(fact("<X1> IS0 c")).matchings) {
    names.insert(m.find(fact.word("<X1>"))->name);
  }
  EXPECT_THAT(names, ElementsAre("v_outer", "v_pair"));
}

TEST_F(SubTreeTest, SubTreeKeyIsLinkedWhenTheRestOfItsWalkExists) {
  // the second pair differs only in its inner blanks: its leaves walk the same nodes, and the
  // node after the pair is found rather than created
  facts.add_fact(nested({"v_pair"}, "a", " ", "b", "c"));
  EXPECT_TRUE(facts.add_fact(nested({"v_pair"}, "a", "  ", "b", "d")));
  EXPECT_FALSE(facts.add_fact(nested({"v_pair"}, "a", "  ", "b", "d")));
  EXPECT_THAT(ask("<X1> IS0 d"), testing::Contains("<X1>=a  b"));
  EXPECT_THAT(ask("<X1> IS0 c"), testing::Contains("<X1>=a b"));
}

// Answers follow the order in which their facts were stored, also where maps have grown into
// tables (whose layout follows hashes and addresses): here the root's var-range map and the
// object map of one subject.
TEST_F(FactSetTest, AnswersComeInTheOrderTheirFactsWereStored) {
  std::vector<std::string> stored;
  for (int i = 0; i < 30; ++i) stored.push_back("w" + std::to_string(i) + " IS0 thing");
  for (int i = 0; i < 30; ++i) stored.push_back("w7 IS0 o" + std::to_string(i));
  std::shuffle(stored.begin(), stored.end(), std::mt19937(20261224));
  std::vector<std::string> expected_w7;
  for (const std::string& text : stored) {
    add(text);
    if (text.starts_with("w7 ")) expected_w7.push_back("<X2>=" + text.substr(text.rfind(' ') + 1));
  }
  EXPECT_EQ(ask("w7 IS0 <X2>"), expected_w7);
  EXPECT_EQ(ask_each("w7 IS0 <X2>"), expected_w7);
  // subjects in the order of their first fact, each subject's objects in their order
  std::vector<std::string> expected;
  std::vector<std::string> subjects;
  for (const std::string& text : stored) {
    const std::string subject = text.substr(0, text.find(' '));
    if (std::find(subjects.begin(), subjects.end(), subject) == subjects.end())
      subjects.push_back(subject);
  }
  for (const std::string& subject : subjects) {
    for (const std::string& text : stored) {
      if (text.starts_with(subject + " "))
        expected.push_back("<X1>=" + subject + " <X2>=" + text.substr(text.rfind(' ') + 1));
    }
  }
  EXPECT_EQ(ask("<X1> IS0 <X2>"), expected);
  EXPECT_EQ(ask_each("<X1> IS0 <X2>"), expected);
}

// A map whose successors all end a walk keeps leaves; a successor that gets a node of its own
// (a longer fact goes on below it, or a new entry leads somewhere) turns the map into full
// entries, at every size from the first block to a table, keeping entries and their order.
TEST_F(FactSetTest, EndsTurnIntoNodesOfTheirOwnAtEverySize) {
  const auto one_word = [this](const std::string& word) {
    CXPaths paths = fact(word + " IS0 thing");
    paths.erase(paths.begin() + 1, paths.end());
    return paths;
  };
  for (int round = 0; round < 12; ++round) {
    const std::string word = "w" + std::to_string(round);
    facts.add_fact(one_word(word));                                       // a leaf of the root
    if (round % 3 == 1) add(word + " IS0 thing");                         // goes on below an end
    if (round % 3 == 2) add("v" + std::to_string(round) + " IS0 thing");  // a new full entry
    for (int k = 0; k <= round; ++k) {
      const std::string w = "w" + std::to_string(k);
      ASSERT_TRUE(facts.ask_fact_bool(one_word(w))) << round << " " << w;
      ASSERT_EQ(known(w + " IS0 thing"), k % 3 == 1) << round << " " << w;
    }
  }
  std::vector<std::string> expected;
  for (int k = 1; k < 12; k += 3) expected.push_back("<X1>=w" + std::to_string(k));
  for (int k = 2; k < 12; k += 3) expected.push_back("<X1>=v" + std::to_string(k));
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(6)) < std::stoi(b.substr(6));
  });
  EXPECT_EQ(ask("<X1> IS0 thing"), expected);
  EXPECT_EQ(facts.root.lchildren.size(), 16u);
}

// The same at a constant position, whose map keeps no segments: facts cut after their
// predicate end at the subject's constant successors, and some go on to an object.
TEST_F(FactSetTest, ConstantEndsTurnIntoNodesOfTheirOwnAtEverySize) {
  const auto two_words = [this](const std::string& pred) {
    CXPaths paths = fact("s " + pred + " thing");
    paths.erase(paths.begin() + 3, paths.end());
    return paths;
  };
  for (int round = 0; round < 12; ++round) {
    const std::string pred = "IS" + std::to_string(round);
    facts.add_fact(two_words(pred));                  // ends at a constant position
    if (round % 3 == 1) add("s " + pred + " thing");  // goes on below that end
    if (round % 3 == 2) add("s IS" + std::to_string(round + 100) + " thing");  // a new link
    for (int k = 0; k <= round; ++k) {
      const std::string p = "IS" + std::to_string(k);
      ASSERT_TRUE(facts.ask_fact_bool(two_words(p))) << round << " " << p;
      ASSERT_EQ(known("s " + p + " thing"), k % 3 == 1) << round << " " << p;
      ASSERT_EQ(ask("s " + p + " <X2>"),
                k % 3 == 1 ? std::vector<std::string>{"<X2>=thing"} : std::vector<std::string>{})
          << round << " " << p;
    }
  }
  const FSNode* subject = only(facts.root.lchildren);
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(subject->children.size(), 16u);
  EXPECT_THAT(ask("<X1> IS102 <X2>"), ElementsAre("<X1>=s <X2>=thing"));
}

TEST(FSMap, GrowsFromBlocksIntoATableAndKeepsEveryEntry) {
  // many values at one position: the root's var-range map passes every block size
  Lexicon lexicon;
  testing_paths::FactPaths fact{lexicon};
  FactTree facts;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("w" + std::to_string(i));
  for (std::size_t n = 0; n < names.size(); ++n) {
    facts.add_fact(fact(names[n] + " IS0 thing"));
    ASSERT_EQ(facts.root.lchildren.size(), n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
      ASSERT_TRUE(facts.ask_fact_bool(fact(names[k] + " IS0 thing"))) << n << " " << k;
    }
  }
  EXPECT_EQ(facts.ask_fact(fact("<X1> IS0 thing")).matchings.size(), names.size());
  EXPECT_FALSE(facts.ask_fact_bool(fact("w40 IS0 thing")));
}

// Identities that agree in their low bits all probe from the same slot of a table's index:
// every lookup, found or not, must walk the whole run, across the end of the slots and
// through each growth, and iteration keeps insertion order. The entries of the cases lead to
// nodes of their own from the first, from the middle (the earlier ones to the shared end
// node), or never.
TEST(FSEntryPoolTable, CollidingIdentitiesAreAllFoundInInsertionOrder) {
  constexpr std::size_t count = 100;
  const struct {
    const char* name;
    std::size_t first_own;  // the first entry that leads to a node of its own
  } cases[] = {{"every node its own", 0}, {"own from the middle", 57}, {"shared end only", count}};
  const auto identity = [](std::size_t i) { return (std::uint64_t{i} << 40) | 0x3f; };
  for (const auto& c : cases) {
    FSEntryPool::Table table;
    std::vector<FSNode> nodes(count);
    const auto child_of = [&](std::size_t i) {
      return i < c.first_own ? &shared_end_node : &nodes[i];
    };
    for (std::size_t n = 0; n < count; ++n) {
      table.insert({identity(n), nullptr, child_of(n)});
      for (std::size_t k = 0; k <= n; ++k) {
        const std::uint32_t position = table.find(identity(k));
        ASSERT_EQ(position, k) << c.name << " " << n << " " << k;
        ASSERT_EQ(table.child(position), child_of(k)) << c.name << " " << n << " " << k;
      }
      ASSERT_EQ(table.find(identity(n + 1)), FSEntryPool::Table::absent) << c.name << " " << n;
      ASSERT_EQ(table.find(identity(n) ^ 0x3f), FSEntryPool::Table::absent) << c.name << " " << n;
    }
    std::size_t at = 0;
    table.for_each([&](const FSEntry& e) {
      EXPECT_EQ(e.identity, identity(at)) << c.name;
      EXPECT_EQ(e.last, nullptr) << c.name;
      EXPECT_EQ(e.child, child_of(at)) << c.name;
      ++at;
      return true;
    });
    EXPECT_EQ(at, count) << c.name;

    // an entry that leads to the shared end node is given a node of its own, and back
    table.set_child(3, &nodes[3]);
    EXPECT_EQ(table.child(3), &nodes[3]) << c.name;
    EXPECT_EQ(table.child(4), child_of(4)) << c.name;
    table.set_child(3, &shared_end_node);
    EXPECT_EQ(table.at(3).child, &shared_end_node) << c.name;

    table.clear();
    EXPECT_EQ(table.size(), 0u) << c.name;
    EXPECT_EQ(table.find(identity(0)), FSEntryPool::Table::absent) << c.name;
    table.insert({identity(7), nullptr, &nodes[0]});
    ASSERT_EQ(table.find(identity(7)), 0u) << c.name;
    EXPECT_EQ(table.child(0), &nodes[0]) << c.name;
  }
}

}  // namespace
}  // namespace corrax
