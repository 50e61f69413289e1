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
