// The interning set of texts.
#include "taxoprobe/src/stringcache.h"

#include <algorithm>
#include <array>

#include "absl/hash/hash.h"

namespace taxoprobe {

StringCache::Text StringCache::key_of(std::string_view text) {
  return {text, absl::Hash<std::string_view>{}(text)};
}

corrax::CachedText StringCache::intern(const Text& key) {
  // the arena never moves nor changes what it stores
  return corrax::CachedText::kept(
      strings
          .lazy_emplace(key,
                        [&](const auto& construct) {
                          construct(Text{arena_.store(key.view), key.hash});
                        })
          ->view);
}

corrax::CachedText StringCache::intern(std::string_view text) { return intern(key_of(text)); }

void StringCache::intern(std::span<const std::string_view> texts,
                         std::span<corrax::CachedText> kept) {
  // a few at a time: a rule holds a handful of texts
  constexpr std::size_t batch = 8;
  for (std::size_t begin = 0; begin < texts.size(); begin += batch) {
    const std::size_t n = std::min(batch, texts.size() - begin);
    std::array<Text, batch> keys;
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = key_of(texts[begin + i]);
      strings.prefetch(keys[i]);
    }
    for (std::size_t i = 0; i < n; ++i) kept[begin + i] = intern(keys[i]);
  }
}

}  // namespace taxoprobe
