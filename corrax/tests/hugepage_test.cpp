// Tests of the huge-page allocator and the tables that use it.
#include "corrax/src/util/hugepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "absl/container/flat_hash_set.h"

namespace corrax {
namespace {

TEST(MapHuge, GivesZeroedWritableMemoryOnAHugePageBoundary) {
  // a whole number of huge pages, and one that ends inside a page
  for (const std::size_t bytes : {huge_page_bytes, 3 * huge_page_bytes + 100}) {
    auto* memory = static_cast<unsigned char*>(map_huge(bytes));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % huge_page_bytes, 0u) << bytes;
    EXPECT_EQ(memory[0], 0);
    EXPECT_EQ(memory[bytes - 1], 0);
    std::memset(memory, 0xAB, bytes);
    EXPECT_EQ(memory[bytes / 2], 0xAB);
    unmap_huge(memory, bytes);
  }
}

// A mapping the system must refuse: more than any address space holds.
constexpr std::size_t refused_bytes = std::size_t{1} << 62;

struct HandlerCalled {};
int handler_calls = 0;
void count_and_escape() {
  ++handler_calls;
  // gives nothing back; a second call shows that the mapping was tried again
  if (handler_calls == 2) throw HandlerCalled{};
}

TEST(MapHuge, CallsTheNewHandlerWhenRefusedAsOperatorNewDoes) {
  const std::new_handler before = std::set_new_handler(&count_and_escape);
  handler_calls = 0;
  EXPECT_THROW(map_huge(refused_bytes), HandlerCalled);
  EXPECT_EQ(handler_calls, 2);
  std::set_new_handler(nullptr);
  EXPECT_THROW(map_huge(refused_bytes), std::bad_alloc);
  std::set_new_handler(before);
}

TEST(HugePageAllocator, ServesSmallAndLargeRequests) {
  HugePageAllocator<std::uint64_t> allocator;
  const std::size_t large = huge_page_bytes / sizeof(std::uint64_t) + 1;
  for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, large}) {
    std::uint64_t* p = allocator.allocate(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = i;
    EXPECT_EQ(p[n - 1], n - 1);
    allocator.deallocate(p, n);
  }
}

TEST(HugePageAllocator, BacksAHashTableThatGrowsPastAHugePage) {
  absl::flat_hash_set<std::uint64_t, absl::Hash<std::uint64_t>, std::equal_to<std::uint64_t>,
                      HugePageAllocator<std::uint64_t>>
      set;
  constexpr std::uint64_t count = 1 << 19;  // past 4 MiB of slots
  for (std::uint64_t i = 0; i < count; ++i) set.insert(i * 7);
  ASSERT_EQ(set.size(), count);
  EXPECT_GE(set.capacity() * sizeof(std::uint64_t), huge_page_bytes);
  for (std::uint64_t i = 0; i < count; ++i) ASSERT_TRUE(set.contains(i * 7)) << i;
  EXPECT_FALSE(set.contains(7 * count + 1));
}

}  // namespace
}  // namespace corrax
