#include "corrax/src/matching.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "corrax/src/lexicon.h"

namespace corrax {
namespace {

using Model = std::map<std::string, std::string>;  // variable text -> value text

Model model_of(const Matching& m) {
  Model out;
  for (const auto& [key, value] : m) {
    EXPECT_TRUE(out.emplace(std::string(key->text), std::string(value->text)).second)
        << "a key held twice";
  }
  EXPECT_EQ(out.size(), m.size());
  EXPECT_EQ(m.empty(), out.empty());
  return out;
}

// Bindings live inline up to two and on the heap past that; every operation must behave the
// same on either side of that line and across it, checked against a plain map.
TEST(Matching, BehavesLikeAMapInlineAndOnTheHeap) {
  Lexicon lexicon;
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    Matching m;
    Model model;
    if (round % 3 == 0) m.reserve(static_cast<std::size_t>(round % 7));
    const int steps = round % 12;
    for (int i = 0; i < steps; ++i) {
      const std::string var = "<X" + std::to_string(random() % 6) + ">";
      const std::string value = "v" + std::to_string(random() % 100);
      m.insert(lexicon.intern("var", var, true), lexicon.intern("v_name", value, true));
      model[var] = value;
      ASSERT_EQ(model_of(m), model) << "round " << round << " step " << i;
    }
    for (const auto& [var, value] : model) {
      const CXSegment* found = m.find(lexicon.intern("var", var, true));
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->text, value);
    }
    EXPECT_EQ(m.find(lexicon.intern("var", "<X9>", true)), nullptr);

    Matching copy = m;
    EXPECT_EQ(model_of(copy), model);
    EXPECT_EQ(copy, m);
    copy.insert(lexicon.make_var(8), lexicon.intern("v_name", "extra", true));
    EXPECT_EQ(model_of(m), model);  // the copy owns its bindings

    Matching moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // a moved-from matching is empty
    EXPECT_EQ(moved.size(), model.size() + 1);

    Matching assigned;
    assigned.insert(lexicon.make_var(7), lexicon.intern("v_name", "old", true));
    assigned = m;
    EXPECT_EQ(model_of(assigned), model);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), model.size() + 1);
    const Matching& same = assigned;
    assigned = same;  // self-assignment keeps the bindings
    EXPECT_EQ(assigned.size(), model.size() + 1);
  }
}

TEST(Matching, ReservedButEmptyIsEmpty) {
  Lexicon lexicon;
  Matching m;
  m.reserve(5);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.begin(), m.end());
  const Matching copy = m;
  EXPECT_TRUE(copy.empty());
  m.insert(lexicon.make_var(1), lexicon.intern("v_name", "a", true));
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.find(lexicon.make_var(1))->text, "a");
}

}  // namespace
}  // namespace corrax
