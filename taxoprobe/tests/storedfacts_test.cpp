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
