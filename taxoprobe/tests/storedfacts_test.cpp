// Tests of the record of stored facts: order, texts, lookup as the fact set knows a fact,
// and the facts that hold a variable.
#include "corrax/src/storedfacts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "taxoprobe/src/kb.h"

namespace taxoprobe {
using corrax::StoredFacts;
namespace {

// Tells `knowledge` to `kb`, which keeps its record from now on.
const StoredFacts& told(KB& kb, const std::string& knowledge) {
  kb.keep_fact_record();
  kb.tell(knowledge);
  return *kb.fact_record();
}

TEST(StoredFacts, RecordsEachStoredFactOnceInStoreOrderAsFirstWritten) {
  KB kb = IsaGen::gen_kb();
  const StoredFacts& record =
      told(kb,
           "<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \u25CA "
           "b IS1 c \u25CA a  IS1   b \u25CA a IS1 b \u25CA c IS2 d \u25CA");
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < record.size(); ++i) texts.emplace_back(record.text(i));
  // a IS1 b written again with other blanks is the fact already stored
  EXPECT_EQ(texts, (std::vector<std::string>{"b IS1 c", "a  IS1   b", "a IS1 c", "c IS2 d"}));
  EXPECT_EQ(record.size(), kb.stored_facts());
}

TEST(StoredFacts, FindsAFactByItsPathsWhateverItsBlanks) {
  KB kb = IsaGen::gen_kb();
  const StoredFacts& record = told(kb, "b IS1 c \u25CA a  IS1   b \u25CA");
  EXPECT_EQ(record.number_of(kb.parser.parse_fact("a IS1 b")), 1u);
  EXPECT_EQ(record.number_of(kb.parser.parse_fact("b\tIS1 c")), 0u);
  EXPECT_EQ(record.number_of(kb.parser.parse_fact("b IS1 a")), std::nullopt);
  EXPECT_EQ(record.number_of(kb.parser.parse_fact("b IS2 c")), std::nullopt);
}

// The table of numbers is built when a number is first asked for and follows every fact
// from then on: built at the first batch of the cases below, at the third, or at the end
// only, it finds every fact, as it doubles several times, and nothing else.
TEST(StoredFacts, FindsEveryFactByItsNumberAsTheTableGrows) {
  const int batches = 6;
  const int per_batch = 500;
  const auto fact = [](int i) {
    // names that differ only in their order tell apart facts whose identities are one set
    return "a" + std::to_string(i) + " IS1 b" + std::to_string(i % 7);
  };
  for (const int first_asked : {0, 2, batches - 1}) {
    KB kb = IsaGen::gen_kb();
    kb.keep_fact_record();
    const StoredFacts& record = *kb.fact_record();
    for (int batch = 0; batch < batches; ++batch) {
      std::string knowledge;
      for (int i = batch * per_batch; i < (batch + 1) * per_batch; ++i) {
        knowledge += fact(i) + " \u25CA ";
      }
      kb.tell(knowledge);
      if (batch < first_asked) continue;
      const int told = (batch + 1) * per_batch;
      ASSERT_EQ(record.size(), static_cast<std::size_t>(told));
      for (int i = 0; i < told; ++i) {
        ASSERT_EQ(record.number_of(kb.parser.parse_fact(fact(i))), static_cast<std::size_t>(i))
            << first_asked << " " << batch << " " << fact(i);
        ASSERT_EQ(record.text(i), fact(i));
      }
      // the same names the other way round, another relation, or a fact yet to come are no
      // recorded fact
      const std::string absent[] = {"b" + std::to_string(told % 7) + " IS1 a" + std::to_string(1),
                                    "a1 IS2 b1", fact(told)};
      for (const std::string& text : absent) {
        EXPECT_EQ(record.number_of(kb.parser.parse_fact(text)), std::nullopt)
            << first_asked << " " << batch << " " << text;
      }
    }
  }
}

TEST(StoredFacts, KeepsTextsOfEveryLengthWhole) {
  // texts whose lengths take one, two and three bytes in the record
  const std::size_t lengths[] = {1, 120, 127, 128, 300, 16383, 16384, 70000};
  KB kb = IsaGen::gen_kb();
  std::string knowledge;
  std::vector<std::string> facts;
  for (std::size_t length : lengths) {
    facts.push_back(std::string(length, 'n') + " IS1 m");
    knowledge += facts.back() + " \u25CA ";
  }
  const StoredFacts& record = told(kb, knowledge);
  ASSERT_EQ(record.size(), facts.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    EXPECT_EQ(record.text(i), facts[i]) << lengths[i];
    EXPECT_EQ(record.number_of(kb.parser.parse_fact(facts[i])), i) << lengths[i];
  }
}

// The facts that hold a variable, which the fact set's query does not find, are named by
// their numbers: told so, derived from a consequent with an unbound variable, or neither.
TEST(StoredFacts, NamesTheFactsThatHoldAVariable) {
  const struct {
    std::string knowledge;
    std::vector<std::size_t> with_variables;
  } cases[] = {
      {"a IS1 b \u25CA c IS1 d \u25CA", {}},
      {"a IS1 <X> \u25CA a IS1 b \u25CA <Y>IS2<Y> \u25CA c IS2 c \u25CA", {0, 2}},
      {"<X> IS1 <Y> -> <X> IS2 <Zz> \u25CA a IS1 b \u25CA a IS1 c \u25CA", {1}},
  };
  for (const auto& c : cases) {
    KB kb = IsaGen::gen_kb();
    EXPECT_EQ(told(kb, c.knowledge).with_variables(), c.with_variables) << c.knowledge;
  }
}

// Facts of a language with a unique position, where the fact set drops facts: "bob AGE1 30",
// the age one value per person. What the record lists is what a plain model of the set says:
// each person's latest age, in the order first stored, as first written; a fact with a
// variable stays listed as recorded, as questions find it.
TEST(StoredFacts, ListsWhatTheFactSetStillHoldsOnceItDropsFacts) {
  const struct {
    std::vector<std::string> told;  // "who age", in order; a blank run kept as written
    std::vector<std::string> listed;
  } cases[] = {
      {{"bob 30", "ann 40"}, {"bob AGE1 30", "ann AGE1 40"}},
      {{"bob 30", "ann 40", "bob 31"}, {"ann AGE1 40", "bob AGE1 31"}},
      // stored again after it was dropped: listed at its first number, as first written
      {{"bob 30", "ann 40", "bob 31", "bob  30"}, {"bob AGE1 30", "ann AGE1 40"}},
      {{"bob 30", "bob  30", "bob 31"}, {"bob AGE1 31"}},
      {{"<A> 30", "<A> 31", "bob 32"}, {"<A> AGE1 30", "<A> AGE1 31", "bob AGE1 32"}},
  };
  for (const auto& c : cases) {
    KB kb = IsaGen::gen_kb();
    corrax::Lexicon& lexicon = kb.lexicon;
    const auto fact = [&lexicon](const std::string& told) {
      const std::size_t blank = told.find(' ');
      const std::size_t value = told.find_first_not_of(' ', blank);
      const std::string who = told.substr(0, blank);
      const std::string text =
          who + " AGE1" + told.substr(blank, value - blank) + told.substr(value);
      const corrax::CXSegment* top = &lexicon.intern("rfact", text, false);
      const auto leaf = [&](std::string_view name, std::string_view word) {
        return corrax::CXPath(corrax::Chain{top, &lexicon.intern(name, word, true)});
      };
      corrax::CXPaths paths;
      paths.push_back(leaf(who[0] == '<' ? "var" : "v_name", who));
      paths.push_back(leaf("WHITESPACE", " "));
      paths.push_back(leaf("pred", "AGE1"));
      paths.push_back(leaf("WHITESPACE", told.substr(blank, value - blank)));
      paths.push_back(leaf("v_u_num", told.substr(value)));
      return std::pair{paths, text};
    };
    corrax::FactSet facts;
    StoredFacts record;
    std::vector<corrax::CXPaths> recorded;
    std::string shown;
    for (const std::string& told : c.told) {
      shown += told + "; ";
      const auto [paths, text] = fact(told);
      if (!facts.add_fact(paths)) continue;
      record.add(paths, text);
      recorded.push_back(paths);
    }
    std::vector<std::string> listed;
    for (std::size_t n = 0; n < record.size(); ++n) {
      if (!facts.may_have_dropped() || record.is_listed(n, recorded[n], facts)) {
        listed.emplace_back(record.text(n));
      }
    }
    EXPECT_EQ(listed, c.listed) << shown;
  }
}

}  // namespace
}  // namespace taxoprobe
