// Tests of the interning set of texts.
#include "taxoprobe/src/stringcache.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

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

TEST(StringCache, InternsSeveralTextsInPlaceAsOneByOneWould) {
  StringCache cache;
  const std::string_view old = cache.intern("text 3");
  // more texts than are looked up together, with repeats inside one lookup and across them
  std::vector<std::string> owned;
  for (int i = 0; i < 20; ++i) owned.push_back("text " + std::to_string(i % 7));
  std::vector<std::string_view> texts(owned.begin(), owned.end());
  cache.intern(std::span(texts));
  EXPECT_EQ(cache.size(), 7u);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], owned[i]);
    EXPECT_NE(texts[i].data(), owned[i].data()) << "not the cache's copy: " << i;
    EXPECT_EQ(texts[i].data(), cache.intern(owned[i]).data()) << i;
  }
  EXPECT_EQ(texts[3].data(), old.data());
}

TEST(StringCache, EmptyTextIsATextToo) {
  StringCache cache;
  EXPECT_EQ(cache.intern(""), "");
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace taxoprobe
