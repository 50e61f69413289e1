#include "corrax/src/readcache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corrax {
namespace {

TEST(ReadCache, AgreesWithTheLexiconAndPathIdentity) {
  Lexicon lexicon;
  ReadCache cache;
  // far more distinct texts than slots, read twice, so that slots are shared and replaced
  std::vector<const CXSegment*> first;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      const std::string text = "word" + std::to_string(i);
      const CXSegment& s = cache.intern(lexicon, "v_name", text, true);
      EXPECT_EQ(&s, &lexicon.intern("v_name", text, true));
      if (round == 0) {
        first.push_back(&s);
      } else {
        EXPECT_EQ(&s, first[static_cast<std::size_t>(i)]);
      }
    }
  }
  // same text under another name or leaf-ness is another segment
  EXPECT_EQ(cache.intern(lexicon, "pred", "word1", true).name, "pred");
  EXPECT_FALSE(cache.intern(lexicon, "v_name", "word1", false).is_leaf);
}

// Looking up many segments before interning any, as a reader does for a fact's nodes: each
// completes to the lexicon's segment, whether it was new, cached, or its slot was given to
// another (or to the same triple) in between.
TEST(ReadCache, LookUpsCompletedLaterAgreeWithTheLexicon) {
  Lexicon lexicon;
  ReadCache cache;
  for (int i = 0; i < 3000; i += 2) cache.intern(lexicon, "v_name", "w" + std::to_string(i), true);
  std::vector<std::string> texts;
  for (int i = 0; i < 6000; ++i) texts.push_back("w" + std::to_string(i % 4000));
  std::vector<ReadCache::LookUp> look_ups;
  for (const std::string& text : texts)
    look_ups.push_back(cache.look_up(lexicon, "v_name", text, true));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const CXSegment& s = cache.intern(lexicon, look_ups[i], "v_name", texts[i], true);
    ASSERT_EQ(&s, &lexicon.intern("v_name", texts[i], true)) << texts[i];
  }
  EXPECT_EQ(lexicon.size(), 4000u);
}

TEST(ReadCache, PathIdentitiesAreExact) {
  Lexicon lexicon;
  ReadCache cache;
  const CXSegment* top_a = &lexicon.intern("rfact", "a IS0 b", false);
  const CXSegment* top_b = &lexicon.intern("fact", "a IS0 b", false);
  const CXSegment* leaf = &lexicon.intern("v_name", "a", true);
  for (int round = 0; round < 2; ++round) {
    // the same last segment under prefixes of other names must not share an identity
    const Chain chains[] = {{top_a, leaf}, {top_b, leaf}, {leaf}, {top_a, top_b, top_a, leaf}};
    for (const Chain& chain : chains) EXPECT_EQ(cache.path(chain).identity, path_identity(chain));
  }
}

}  // namespace
}  // namespace corrax
