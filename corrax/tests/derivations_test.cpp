// Tests of the record of derivations: arrivals counted and kept up to the limit, and the
// bindings each antecedent was matched with rebuilt from the shadows of replaced values.
#include "corrax/src/derivations.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "corrax/src/lexicon.h"

namespace corrax {
namespace {

using Model = std::map<std::string, std::string>;  // variable text -> value text

Model model_of(const Matching& m) {
  Model out;
  for (const auto& [key, value] : m) out[std::string(key->text)] = std::string(value->text);
  return out;
}

TEST(Derivations, CountsEveryArrivalAndKeepsTheFirstUpToTheLimit) {
  for (const std::uint32_t limit : {0u, 1u, 3u}) {
    Derivations record(limit);
    RuleBody body;
    for (int i = 0; i < 3; ++i) record.add(Origin{i == 1 ? &body : nullptr, 1, 1, 1, {}});
    for (std::uint32_t line = 2; line < 7; ++line)
      record.add_again(1, Origin{nullptr, 2, line, 1, {}});
    EXPECT_EQ(record.size(), 3u);
    EXPECT_EQ(record.first(1).rule, &body);
    EXPECT_TRUE(record.first(0).is_told());
    EXPECT_EQ(record.again(1), 5u) << limit;
    EXPECT_EQ(record.again(0), 0u);
    ASSERT_EQ(record.others(1).size(), limit);
    for (std::uint32_t k = 0; k < limit; ++k) EXPECT_EQ(record.others(1)[k].line, k + 2);
    EXPECT_TRUE(record.others(2).empty());
  }
}

// A rule of three antecedents whose transforms replace values: each antecedent sees the value
// from before the first replacement at or after it; the consequents see the last.
TEST(Derivations, EachAntecedentGetsTheValuesItWasMatchedWith) {
  Lexicon lexicon;
  const auto var = [&](std::string_view v) -> const CXSegment& {
    return lexicon.intern("var", v, true);
  };
  const auto name = [&](std::string_view v) -> const CXSegment& {
    return lexicon.intern("v_name", v, true);
  };
  // antecedent 0 binds <X> = a, <N> = 1; its transforms make <N> 2
  Matching m;
  m.insert(var("<X>"), name("a"));
  m.insert(var("<N>"), name("1"));
  Matching before = m;
  m.insert(var("<N>"), name("2"));
  keep_replaced(lexicon, before, 0, m);
  // antecedent 1 binds <Y> = b; no transforms. Antecedent 2 binds nothing new; its transforms
  // make <N> 3 and <X> c, and compute <M> = 9
  m.insert(var("<Y>"), name("b"));
  before = m;
  m.insert(var("<N>"), name("3"));
  m.insert(var("<X>"), name("c"));
  m.insert(var("<M>"), name("9"));
  keep_replaced(lexicon, before, 2, m);

  const struct {
    std::size_t antecedent;
    Model expected;
  } cases[] = {
      {0, {{"<X>", "a"}, {"<N>", "1"}, {"<Y>", "b"}, {"<M>", "9"}}},
      {1, {{"<X>", "a"}, {"<N>", "2"}, {"<Y>", "b"}, {"<M>", "9"}}},
      {2, {{"<X>", "a"}, {"<N>", "2"}, {"<Y>", "b"}, {"<M>", "9"}}},
      {3, {{"<X>", "c"}, {"<N>", "3"}, {"<Y>", "b"}, {"<M>", "9"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model_of(bindings_at(m, c.antecedent)), c.expected) << c.antecedent;
  }
  EXPECT_EQ(model_of(without_shadows(m)), cases[3].expected);
  // a value assigned again unchanged leaves no shadow
  Matching same = m;
  keep_replaced(lexicon, m, 1, same);
  EXPECT_EQ(same.size(), m.size());
  EXPECT_TRUE(is_shadow(shadow_key(lexicon, var("<N>"), 4)));
  EXPECT_FALSE(is_shadow(var("<N>")));
}

}  // namespace
}  // namespace corrax
