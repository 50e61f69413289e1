// Tests of the interning set of texts.
#include "taxoprobe/src/stringcache.h"

#include <gtest/gtest.h>

#include <string>

namespace taxoprobe {
namespace {

TEST(StringCache, StoresEachTextOnceAndKeepsItInPlace) {
  StringCache cache;
  std::string text = "<X0> IS1 <X1>";
  const std::string_view first = cache.intern(text);
  text[0] = '#';  // the cache holds its own copy
  EXPECT_EQ(first, "<X0> IS1 <X1>");
  EXPECT_EQ(cache.intern("<X0> IS1 <X1>").data(), first.data());
  for (int i = 0; i < 100000; ++i) cache.intern("text " + std::to_string(i));
  EXPECT_EQ(cache.intern("<X0> IS1 <X1>").data(), first.data());
  EXPECT_EQ(first, "<X0> IS1 <X1>");
  EXPECT_EQ(cache.size(), 100001u);
}

TEST(StringCache, EmptyTextIsATextToo) {
  StringCache cache;
  EXPECT_EQ(cache.intern(""), "");
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace taxoprobe
