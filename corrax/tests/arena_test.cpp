// Tests of the pool and the text arena: places, numbers and lifetimes.
#include "corrax/src/util/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corrax {
namespace {

TEST(TextArena, StoredCopiesStayInPlaceAcrossChunks) {
  TextArena arena;
  std::vector<std::string_view> stored;
  for (int i = 0; i < 20000; ++i) stored.push_back(arena.store("text " + std::to_string(i)));
  const std::string large(100 * 1024, 'x');
  const std::string_view big = arena.store(large);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(stored[i], "text " + std::to_string(i));
  EXPECT_EQ(big, large);
  EXPECT_NE(big.data(), large.data());
  EXPECT_TRUE(arena.store("").empty());
}

// Counts live objects, so the test sees every object destroyed exactly once.
struct Counted {
  explicit Counted(int v, int& live) : value(v), live_(&live) { ++*live_; }
  Counted(const Counted&) = delete;
  ~Counted() { --*live_; }
  int value;
  int* live_;
};

TEST(Pool, ObjectsKeepTheirPlaceAndNumberAndDieWithThePool) {
  int live = 0;
  {
    Pool<Counted> pool;
    std::vector<const Counted*> made;
    for (int i = 0; i < 5000; ++i) made.push_back(pool.make(i, live));
    EXPECT_EQ(live, 5000);
    ASSERT_EQ(pool.size(), 5000u);

    Pool<Counted> moved = std::move(pool);
    EXPECT_EQ(pool.size(), 0u);  // moving empties the source
    for (int i = 0; i < 5000; ++i) {
      ASSERT_EQ(&moved[i], made[i]);
      ASSERT_EQ(moved[i].value, i);
    }
    EXPECT_EQ(live, 5000);
  }
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace corrax
