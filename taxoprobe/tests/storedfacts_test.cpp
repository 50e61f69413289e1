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

}  // namespace
}  // namespace taxoprobe
