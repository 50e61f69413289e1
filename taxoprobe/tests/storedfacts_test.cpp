// Tests of the record of stored facts: order, texts, lookup as the fact set knows a fact,
// and the shapes whose questions find every recorded fact.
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

TEST(StoredFacts, FindsEveryFactByItsNumberAsTheTableGrows) {
  // enough facts to double the table of numbers several times; the names that differ only
  // in their order tell apart facts whose identities are the same set
  KB kb = IsaGen::gen_kb();
  std::string knowledge;
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    knowledge += "a" + std::to_string(i) + " IS1 b" + std::to_string(i % 7) + " \u25CA ";
  }
  const StoredFacts& record = told(kb, knowledge);
  ASSERT_EQ(record.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string fact = "a" + std::to_string(i) + " IS1 b" + std::to_string(i % 7);
    EXPECT_EQ(record.number_of(kb.parser.parse_fact(fact)), static_cast<std::size_t>(i)) << fact;
    EXPECT_EQ(record.text(i), fact);
    // the same names the other way round, or another relation, are no recorded fact
    const std::string swapped = "b" + std::to_string(i % 7) + " IS1 a" + std::to_string(i);
    EXPECT_EQ(record.number_of(kb.parser.parse_fact(swapped)), std::nullopt) << swapped;
    const std::string other = "a" + std::to_string(i) + " IS2 b" + std::to_string(i % 7);
    EXPECT_EQ(record.number_of(kb.parser.parse_fact(other)), std::nullopt) << other;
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

TEST(StoredFacts, TheQuestionOfEachShapeFindsEveryFactOfIt) {
  KB kb = IsaGen::gen_kb();
  const StoredFacts& record =
      told(kb, "a IS1 b \u25CA c IS1 c \u25CA d ISA1 e \u25CA f IS1 g \u25CA h ISA2 i \u25CA");
  // one shape per relation, in the order first seen; its places are variables of their own
  ASSERT_EQ(record.shapes().size(), 3u);
  const std::size_t counts[] = {3, 1, 1};
  for (std::size_t s = 0; s < 3; ++s) {
    EXPECT_EQ(kb.facts.ask_fact(record.shapes()[s]).matchings.size(), counts[s]) << s;
  }
}

}  // namespace
}  // namespace taxoprobe
