// Tests of the knowledge base: what telling derives, stores, logs and stops on.
#include "taxoprobe/src/kb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corrax/tests/failure.h"
#include "taxoprobe/src/logging.h"

namespace taxoprobe {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// A knowledge base whose "ADDING FACT: " and "ADDING RULE " records are collected.
class KBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spdlog::logger& log = kb_logger();
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_st>(records_);
    sink_->set_pattern("%v");
    log.sinks().push_back(sink_);
    log.set_level(spdlog::level::trace);
    kb.set_events(knowledge_log());
  }
  void TearDown() override {
    spdlog::logger& log = kb_logger();
    log.sinks().pop_back();
    log.set_level(spdlog::level::off);
  }

  // The facts logged as added since the last call, in order.
  std::vector<std::string> added() {
    std::vector<std::string> facts;
    std::string line;
    std::istringstream in(records_.str());
    while (std::getline(in, line)) {
      // 13 is the length of "ADDING FACT: ". Lines of rule records begin differently and are
      // passed over.
      if (line.rfind("ADDING FACT: ", 0) == 0) facts.push_back(line.substr(13));
    }
    // Emptying the stream makes the next call return only what was logged after this one.
    records_.str("");
    return facts;
  }

  // Asks the store directly and tells nothing, so the fact is written without its ◊.
  bool stored(std::string_view fact) { return kb.facts.ask_fact_bool(kb.parser.parse_fact(fact)); }

  KB kb = IsaGen::gen_kb();
  std::ostringstream records_;
  std::shared_ptr<spdlog::sinks::ostream_sink_st> sink_;
};

// The part after the last arrow is the consequent and those before it are antecedents, so both
// rules need two matching facts to fire.
constexpr std::string_view transitivity = "<X0> IS7 <X1> -> <X1> IS7 <X2> -> <X0> IS7 <X2> ◊";
constexpr std::string_view inheritance = "<X0> ISA7 <X1> -> <X1> IS7 <X2> -> <X0> ISA7 <X2> ◊";

// Five classes in a chain give 4+3+2+1 = 10 IS7 facts, and their members give 1+2+3+4+5 = 15 ISA7
// facts, 25 in all.
TEST_F(KBTest, OneBenchmarkIterationStoresItsClosure) {
  // The rules have to come first: a rule does not look back at stored facts for its first
  // antecedent.
  kb.tell(inheritance);
  kb.tell(transitivity);
  for (std::string_view fact : {"animal IS7 thing ◊", "mammal IS7 animal ◊", "primate IS7 mammal ◊",
                                "human IS7 primate ◊"}) {
    kb.tell(fact);
  }
  const char* names[] = {"thing", "animal", "mammal", "primate", "human"};
  for (int j = 0; j < 5; ++j) {
    // For j = 1 this tells "animal17 ISA7 animal ◊".
    kb.tell(std::string(names[j]) + std::to_string(j) + "7 ISA7 " + names[j] + " ◊");
  }
  const std::vector<std::string> want = {
      "animal IS7 thing",      "mammal IS7 animal",      "primate IS7 mammal",
      "human IS7 primate",     "human IS7 mammal",       "human IS7 animal",
      "human IS7 thing",       "primate IS7 animal",     "primate IS7 thing",
      "mammal IS7 thing",      "thing07 ISA7 thing",     "animal17 ISA7 animal",
      "animal17 ISA7 thing",   "mammal27 ISA7 mammal",   "mammal27 ISA7 animal",
      "mammal27 ISA7 thing",   "primate37 ISA7 primate", "primate37 ISA7 mammal",
      "primate37 ISA7 animal", "primate37 ISA7 thing",   "human47 ISA7 human",
      "human47 ISA7 primate",  "human47 ISA7 mammal",    "human47 ISA7 animal",
      "human47 ISA7 thing"};
  const std::vector<std::string> got = added();
  EXPECT_THAT(got, UnorderedElementsAreArray(want));
  // The match above would accept a fact logged twice if the list named it twice; the set rules
  // that out.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
  for (const std::string& fact : want) EXPECT_TRUE(stored(fact)) << fact;
}

// Both ◊ and <> end a sentence, and blanks or line breaks around sentences do not matter.
TEST_F(KBTest, FactsOnlyAreToldInTextOrder) {
  kb.tell("  b IS1 c ◊ a IS1 b <> c IS1 d ◊\n");
  EXPECT_THAT(added(), ElementsAre("b IS1 c", "a IS1 b", "c IS1 d"));
}

// The fact stands before the rule in the text, yet the rule fires on it. Told strictly in text
// order, the rule would have come too late.
TEST_F(KBTest, RulesOfATextAreToldBeforeItsFacts) {
  kb.tell("a IS1 b ◊ <X> IS1 <Y> -> <Y> IS2 <X> ◊");
  EXPECT_THAT(added(), ElementsAre("a IS1 b", "b IS2 a"));
}

TEST_F(KBTest, RuleToldLaterIgnoresStoredFactsForItsFirstAntecedent) {
  kb.tell("a IS1 b ◊");
  kb.tell("<X> IS1 <Y> -> <Y> IS2 <X> ◊");
  EXPECT_THAT(added(), ElementsAre("a IS1 b"));
  EXPECT_FALSE(stored("b IS2 a"));
  kb.tell("c IS1 d ◊");
  EXPECT_THAT(added(), ElementsAre("c IS1 d", "d IS2 c"));
}

TEST_F(KBTest, LaterAntecedentsSearchStoredFacts) {
  kb.tell("b IS2 c ◊");
  // When a IS1 b arrives, <X> is a and <Y> is b, which leaves "b IS2 <Z>" to be satisfied. The
  // stored b IS2 c gives a IS3 c at once, and the same remainder yields a IS3 d when b IS2 d is
  // told.
  kb.tell("<X> IS1 <Y> -> <Y> IS2 <Z> -> <X> IS3 <Z> ◊");
  kb.tell("a IS1 b ◊");  // the second antecedent finds the stored b IS2 c
  EXPECT_THAT(added(), ElementsAre("b IS2 c", "a IS1 b", "a IS3 c"));
  kb.tell("b IS2 d ◊");  // and the re-indexed rule waits for later ones
  EXPECT_THAT(added(), ElementsAre("b IS2 d", "a IS3 d"));
}

// A fact's matches fire in the order the rule set's climb finds them, rules told and rules
// waiting for a later antecedent alike: a constant before a variable at the first place
// where two antecedents differ, and at one antecedent in the order the rules were indexed.
// A structure that kept the waiting rules apart from the told ones would have to give back
// the same order in every case here.
TEST_F(KBTest, MatchesOfOneFactFireInClimbOrderWaitingAndToldRulesAlike) {
  constexpr std::string_view wait_for_class =
      "<A> ISA1 <B> -> <B> IS1 <C> -> <A> ISA1 <C> ◊ rex ISA1 mammal ◊";
  struct Case {
    std::string_view name;
    std::vector<std::string_view> tellings;  // each told on its own, before `fact`
    std::string_view fact;
    std::vector<std::string> want;  // the facts added by telling `fact`, in order
  };
  const std::vector<Case> cases = {
      {"a rule waiting at the antecedent of two told rules comes between them",
       {wait_for_class, "mammal IS1 <X> -> found IS2 <X> ◊", "tom ISA1 mammal ◊"},
       "mammal IS1 animal ◊",
       {"mammal IS1 animal", "rex ISA1 animal", "found IS2 animal", "tom ISA1 animal"}},
      {"a value bound to a fact's variable leaves the waiting rule at the told rules' antecedent",
       {"<P> IS1 <Q> -> seen IS3 <Q> ◊",
        "<A> ISA1 <B> -> <B> IS1 <C> -> <A> ISA1 <C> ◊ rex ISA1 <Q> ◊",
        "<P> IS1 <Q> -> late IS3 <Q> ◊"},
       "mammal IS1 animal ◊",
       {"mammal IS1 animal", "seen IS3 animal", "rex ISA1 animal", "late IS3 animal"}},
      {"a bound first place comes before a told rule's variable there, though indexed later",
       {"<P> IS1 <Q> -> seen IS3 <Q> ◊", wait_for_class},
       "mammal IS1 animal ◊",
       {"mammal IS1 animal", "rex ISA1 animal", "seen IS3 animal"}},
      {"a bound last place comes after a told constant first place and before a variable last",
       {"<P> IS1 <Q> -> seen IS3 <P> ◊",
        "<A> ISA1 <B> -> <C> IS1 <B> -> <C> IS4 <A> ◊ rex ISA1 animal ◊",
        "mammal IS1 <Q> -> first IS5 <Q> ◊"},
       "mammal IS1 animal ◊",
       {"mammal IS1 animal", "first IS5 animal", "mammal IS4 rex", "seen IS3 mammal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KB fresh = IsaGen::gen_kb();
    fresh.set_events(knowledge_log());
    for (std::string_view telling : c.tellings) fresh.tell(telling);
    added();
    fresh.tell(c.fact);
    EXPECT_THAT(added(), ::testing::ElementsAreArray(c.want));
  }
}

// The second telling differs only in its blanks, which do not make it another fact.
TEST_F(KBTest, FactToldTwiceIsStoredOnceAndFiresOnce) {
  kb.tell("<X> IS1 <Y> -> <Y> IS2 <X> ◊");
  kb.tell("a IS1 b ◊");
  kb.tell("a   IS1 b ◊");
  EXPECT_THAT(added(), ElementsAre("a IS1 b", "b IS2 a"));
}

TEST_F(KBTest, FactWithVariablesIsKnownOnceStored) {
  // the rule derives the told fact again; that must end the derivation, not loop
  kb.tell("<A> IS1 <B> -> <A> IS1 <B> ◊");
  kb.tell("<X> IS1 <Z> ◊");
  EXPECT_THAT(added(), ElementsAre("<X> IS1 <Z>"));
  kb.tell("<X> IS1 <Z> ◊");
  EXPECT_THAT(added(), IsEmpty());
  kb.tell("a IS1 b ◊");  // a query with variables still does not count as this fact
  EXPECT_THAT(added(), ElementsAre("a IS1 b"));
}

// 2 > 3 fails and 5 > 3 holds, so only b gets a derived fact. The told fact a IS1 2 is stored all
// the same.
TEST_F(KBTest, FailingConditionsDropOnlyThatMatching) {
  kb.tell("<X> IS1 <Y> {?{ <Y> > 3 }?} -> <X> IS2 <Y> ◊");
  kb.tell("a IS1 2 ◊ b IS1 5 ◊");
  EXPECT_THAT(added(), ElementsAre("a IS1 2", "b IS1 5", "b IS2 5"));
}

// For a, <M> is 1 * 2 = 2 and fails the condition. For b it is 4 and passes, and <S> is "b" joined
// with "x". The condition and the consequent both use values that the transforms have just bound.
TEST_F(KBTest, TransformsBindBeforeConditionsAndConsequents) {
  kb.tell(
      "<X> IS1 <N> {={ <M> n= <N> * 2 ; <S> s= concat <X> x }=} {?{ <M> >= 4 }?} -> "
      "<S> IS2 <M> ◊");
  kb.tell("a IS1 1 ◊ b IS1 2 ◊");
  EXPECT_THAT(added(), ElementsAre("a IS1 1", "b IS1 2", "bx IS2 4"));
}

TEST_F(KBTest, OutputSectionHandsOnEachFiringAndStoresNothing) {
  std::vector<std::string> outputs;
  corrax::KnowledgeEvents events = knowledge_log();
  events.on_output = [&outputs](std::string_view fact) { outputs.emplace_back(fact); };
  kb.set_events(std::move(events));
  kb.tell("<X> IS1 <Y> -> {<{ <Y> IS9 <X> }>} ◊");
  kb.tell("a IS1 b ◊ c IS1 d ◊");
  EXPECT_THAT(outputs, ElementsAre("b IS9 a", "d IS9 c"));
  EXPECT_FALSE(stored("b IS9 a"));
}

TEST_F(KBTest, RuleRecordsShowTheRule) {
  kb.tell("<X> IS1 <Y> -> <Y> IS2 <X> ◊");
  EXPECT_THAT(records_.str(), ::testing::StartsWith("ADDING RULE rule\n\n<X> IS1 <Y>\n{={\n"));
}

TEST_F(KBTest, LeadingCommentIsPassedOver) {
  kb.tell("/* note */ a IS1 b ◊");
  EXPECT_THAT(added(), ElementsAre("a IS1 b"));
}

TEST(KBFailure, RejectedTextFailsWithParsingProblem) {
  for (std::string_view text : {"", "   \n", "/* only a comment */", "a IS1 b"}) {
    EXPECT_THAT(corrax::failure_of([&] { IsaGen::gen_kb().tell(text); }),
                ::testing::ContainsRegex("^Parsing problem! "))
        << text;
  }
}

TEST(KBFailure, MalformedFactFailsWhenRead) {
  EXPECT_THAT(corrax::failure_of([&] { IsaGen::gen_kb().tell("a IS b ◊"); }),
              ::testing::ContainsRegex("fact pairset"));
}

// What a knowledge base limited to `limit` facts makes of `text`: the stop's message ("" when
// it told everything) and the facts it stored.
std::pair<std::string, std::uint64_t> tell_limited(std::string_view text, std::uint64_t limit) {
  KB kb = IsaGen::gen_kb();
  kb.set_max_facts(limit);
  std::string message;
  try {
    kb.tell(text);
  } catch (const corrax::Failure& failure) {
    message = failure.message();
  }
  return {message, kb.stored_facts()};
}

// The message groups the digits of the limit and uses the singular for 1. In the doubling case the
// text starts at 2 characters, so the 16th fact already carries 65,536.
TEST(KBFactLimit, StopsKnowledgeThatDerivesWithoutEndAtTheLimit) {
  const struct {
    std::string_view text;
    std::uint64_t limit;
    std::string_view message;
  } cases[] = {
      // counts up for ever
      {"<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> ◊ rex IS2 1 ◊", 1000,
       "fact limit reached: more than 1,000 facts would be stored"},
      // doubles its text for ever
      {"<X> IS3 <S> {={ <T> s= concat <S> <S> }=} -> <X> IS3 <T> ◊ rex IS3 ab ◊", 16,
       "fact limit reached: more than 16 facts would be stored"},
      // one fact is one
      {"<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> ◊ rex IS2 1 ◊", 1,
       "fact limit reached: more than 1 fact would be stored"},
  };
  for (const auto& c : cases) {
    const auto [message, stored] = tell_limited(c.text, c.limit);
    EXPECT_EQ(message, c.message) << c.text;
    // The store holds exactly the limit: the fact that would exceed it is refused, not stored
    // first and then reported.
    EXPECT_EQ(stored, c.limit) << c.text;
  }
}

TEST(KBFactLimit, KnowledgeWithinTheLimitIsToldWhole) {
  // three facts: two told, one derived
  const std::string text = std::string(transitivity) + " a IS7 b ◊ b IS7 c ◊";
  EXPECT_EQ(tell_limited(text, 3), std::make_pair(std::string(), std::uint64_t{3}));
  // Both told facts fit; the derived a IS7 c would be the third and causes the stop.
  EXPECT_EQ(tell_limited(text, 2),
            std::make_pair(std::string("fact limit reached: more than 2 facts would be stored"),
                           std::uint64_t{2}));
  // facts already known are not stored again and cost nothing
  EXPECT_EQ(tell_limited("a IS1 b ◊ a IS1 b ◊", 1),
            std::make_pair(std::string(), std::uint64_t{1}));
  // With the largest possible limit, a check that added one to it would wrap to zero and stop at
  // once.
  EXPECT_EQ(tell_limited(text, std::numeric_limits<std::uint64_t>::max()).second, 3u);
}

// The inner knowledge base is destroyed without having been told anything, and a second one must
// still work afterwards.
TEST(KB, FreshKnowledgeBaseCanBeReleased) {
  { KB kb = IsaGen::gen_kb(); }
  KB kb = IsaGen::gen_kb();
  kb.tell("a IS1 b ◊");
  EXPECT_TRUE(kb.facts.ask_fact_bool(kb.parser.parse_fact("a IS1 b")));
}

}  // namespace
}  // namespace taxoprobe
