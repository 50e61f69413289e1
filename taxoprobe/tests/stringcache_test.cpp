// Tests of the interning set of texts.
#include "taxoprobe/src/stringcache.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace taxoprobe {
namespace {

// Drives the cache through single and batched interning and checks the rules callers rely on:
// equal texts share one stored copy, a returned view stays valid while the cache grows, and the
// size counts distinct texts only. Comparing data pointers, not just contents, proves the sharing.
TEST(StringCache, StoresEachTextOnceAndKeepsItInPlace) {
  StringCache cache;
  std::string text = "<X0> IS1 <X1>";
  const std::string_view first = cache.intern(text);
  text[0] = '#';  // the cache holds its own copy
  EXPECT_EQ(first, "<X0> IS1 <X1>");
  EXPECT_EQ(cache.intern("<X0> IS1 <X1>").view().data(), first.data());
  // With the first text these make 100001 distinct entries, enough growth to expose a store that
  // moves its characters, which would leave `first` dangling.
  for (int i = 0; i < 100000; ++i) cache.intern("text " + std::to_string(i));
  EXPECT_EQ(cache.intern("<X0> IS1 <X1>").view().data(), first.data());
  EXPECT_EQ(first, "<X0> IS1 <X1>");
  EXPECT_EQ(cache.size(), 100001u);
}

TEST(StringCache, InternsSeveralTextsAsOneByOneWould) {
  StringCache cache;
  const corrax::CachedText old = cache.intern("text 3");
  // more texts than are looked up together, with repeats inside one lookup and across them
  std::vector<std::string> owned;
  // The remainder gives texts 0 to 6, and "text 3" is already stored, so the size ends at 7, not
  // 8.
  for (int i = 0; i < 20; ++i) owned.push_back("text " + std::to_string(i % 7));
  const std::vector<std::string_view> texts(owned.begin(), owned.end());
  std::vector<corrax::CachedText> kept(texts.size());
  cache.intern(texts, std::span(kept));
  EXPECT_EQ(cache.size(), 7u);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(kept[i].view(), owned[i]);
    EXPECT_NE(kept[i].view().data(), owned[i].data()) << "not the cache's copy: " << i;
    EXPECT_EQ(kept[i], cache.intern(owned[i])) << "not where one by one puts it: " << i;
  }
  EXPECT_EQ(kept[3], old);
}

TEST(StringCache, EmptyTextIsATextToo) {
  StringCache cache;
  EXPECT_EQ(cache.intern("").view(), "");
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace taxoprobe
