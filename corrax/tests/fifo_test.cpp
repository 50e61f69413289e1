// Tests of the first-in, first-out queue.
#include "corrax/src/util/fifo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corrax {
namespace {

// The front taken off and read where it lies, as the inference loop does.
int take(Fifo<std::unique_ptr<int>>& fifo) {
  const int value = *fifo.front();
  fifo.pop_front();
  return value;
}

TEST(Fifo, TakesInPushOrderWhilePushesInterleave) {
  Fifo<std::unique_ptr<int>> fifo;  // move-only items are built in place or moved, not copied
  std::vector<int> taken;
  int next = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5; ++i) fifo.push_back(std::make_unique<int>(next++));
    for (int i = 0; i < 3; ++i) taken.push_back(take(fifo));
    fifo.emplace_back(new int(next++));
    while (!fifo.empty()) taken.push_back(take(fifo));
  }
  std::vector<int> want(static_cast<std::size_t>(next));
  for (int i = 0; i < next; ++i) want[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(taken, want);
  EXPECT_EQ(fifo.size(), 0u);
}

TEST(Fifo, FrontAndSizeSeeOnlyWhatIsLeft) {
  Fifo<int> fifo;
  for (int i = 1; i <= 4; ++i) fifo.push_back(i);
  EXPECT_EQ(fifo.front(), 1);
  fifo.pop_front();
  EXPECT_EQ(fifo.front(), 2);
  EXPECT_EQ(fifo.size(), 3u);
  EXPECT_EQ(std::vector<int>(fifo.begin(), fifo.end()), (std::vector<int>{2, 3, 4}));
}

TEST(Fifo, PoppingAfterWorkingInPlaceKeepsTheOrder) {
  Fifo<std::vector<int>> fifo;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3; ++i) fifo.push_back({i});
    std::vector<int> seen;
    while (!fifo.empty()) {
      std::vector<int>& front = fifo.front();
      front.push_back(10);  // the front may be changed where it lies
      seen.insert(seen.end(), front.begin(), front.end());
      fifo.pop_front();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 1, 10, 2, 10})) << round;
    EXPECT_EQ(fifo.size(), 0u);
  }
}

TEST(Fifo, APushedItemCanBeChangedOrTakenBackBeforeItsTurn) {
  Fifo<std::vector<int>> fifo;
  fifo.push_back({1});
  fifo.emplace_back(1, 2).push_back(20);  // built and filled in where it lies
  EXPECT_EQ(fifo.front(), (std::vector<int>{1}));
  fifo.pop_front();
  fifo.push_back({3});
  fifo.pop_back();  // the last one pushed goes, the front stays
  EXPECT_EQ(fifo.size(), 1u);
  EXPECT_EQ(fifo.front(), (std::vector<int>{2, 20}));  // vector(1, 2): one 2
  fifo.pop_back();
  EXPECT_TRUE(fifo.empty());
  fifo.push_back({4});
  EXPECT_EQ(fifo.front(), (std::vector<int>{4}));
  fifo.pop_front();
  EXPECT_TRUE(fifo.empty());
}

TEST(Fifo, ItemsStayWhereTheyLieWhilePushesGrowTheQueue) {
  // a queue on one vector moves its items when it grows: a reference into it would dangle
  Fifo<std::vector<int>> fifo;
  std::vector<int>& first = fifo.emplace_back(1, 7);
  const std::vector<int>* at = &first;
  for (int i = 0; i < 5000; ++i) fifo.push_back({i});
  first.push_back(8);  // changed where it lies, after the pushes
  EXPECT_EQ(&fifo.front(), at);
  EXPECT_EQ(fifo.front(), (std::vector<int>{7, 8}));
  fifo.pop_front();
  // the rest come out in push order across the chunks
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(fifo.front(), (std::vector<int>{i})) << i;
    fifo.pop_front();
  }
  EXPECT_TRUE(fifo.empty());
}

TEST(Fifo, ClearAndPopsDestroyEveryItemOnce) {
  // shared_ptr's use count tells how many items still hold the one object
  const auto held = std::make_shared<int>(0);
  {
    Fifo<std::shared_ptr<int>> fifo;
    for (int i = 0; i < 1000; ++i) fifo.push_back(held);
    EXPECT_EQ(held.use_count(), 1001);
    fifo.pop_front();
    fifo.pop_back();
    EXPECT_EQ(held.use_count(), 999);
    fifo.clear();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_TRUE(fifo.empty());
    for (int i = 0; i < 10; ++i) fifo.push_back(held);  // the kept chunks are filled again
    EXPECT_EQ(held.use_count(), 11);
  }
  EXPECT_EQ(held.use_count(), 1);  // and the last ones go with the queue
}

TEST(Fifo, TakingBackAcrossAChunkBoundaryKeepsTheOrder) {
  // pushes that cross into a new chunk, taken back and pushed again, at sizes around the
  // chunks' ends (a chunk holds 4096 ints)
  for (const int pushed : {4095, 4096, 4097, 12288, 12289}) {
    Fifo<int> fifo;
    for (int i = 0; i < pushed; ++i) fifo.push_back(i);
    fifo.pop_back();
    fifo.pop_back();
    fifo.push_back(-1);
    std::vector<int> want;
    for (int i = 0; i < pushed - 2; ++i) want.push_back(i);
    want.push_back(-1);
    EXPECT_EQ(std::vector<int>(fifo.begin(), fifo.end()), want) << pushed;
    std::vector<int> taken;
    while (!fifo.empty()) {
      taken.push_back(fifo.front());
      fifo.pop_front();
    }
    EXPECT_EQ(taken, want) << pushed;
  }
}

}  // namespace
}  // namespace corrax
