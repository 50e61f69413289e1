// The interning set of texts.
#include "taxoprobe/src/stringcache.h"

#include <algorithm>
#include <array>

#include "absl/hash/hash.h"

namespace taxoprobe {

StringCache::Text StringCache::key_of(std::string_view text) {
  return {text, absl::Hash<std::string_view>{}(text)};
}

std::string_view StringCache::intern(const Text& key) {
  return strings
      .lazy_emplace(key,
                    [&](const auto& construct) {
                      // Runs only when the text is absent. The entry must view the arena's copy,
                      // as the caller's text may not last; the hash depends on content alone and
                      // carries over.
                      construct(Text{arena_.store(key.view), key.hash});
                    })
      ->view;
}

std::string_view StringCache::intern(std::string_view text) { return intern(key_of(text)); }

void StringCache::intern(std::span<std::string_view> texts) {
  // a few at a time: a rule holds a handful of texts
  constexpr std::size_t batch = 8;
  for (std::size_t begin = 0; begin < texts.size(); begin += batch) {
    // The last batch may be short: 10 texts go as 8 and 2.
    const std::span<std::string_view> some =
        texts.subspan(begin, std::min(batch, texts.size() - begin));
    std::array<Text, batch> keys;
    for (std::size_t i = 0; i < some.size(); ++i) {
      keys[i] = key_of(some[i]);
      strings.prefetch(keys[i]);
    }
    // Starts only after the whole batch is prefetched, so the lookups overlap. A text repeated in
    // the batch finds the copy its first occurrence stored.
    for (std::size_t i = 0; i < some.size(); ++i) some[i] = intern(keys[i]);
  }
}

}  // namespace taxoprobe
