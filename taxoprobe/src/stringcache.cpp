// The interning set of texts.
#include "taxoprobe/src/stringcache.h"

#include "absl/hash/hash.h"

namespace taxoprobe {

std::string_view StringCache::intern(std::string_view text) {
  const Text key{text, absl::Hash<std::string_view>{}(text)};
  return strings
      .lazy_emplace(key,
                    [&](const auto& construct) {
                      construct(Text{arena_.store(text), key.hash});
                    })
      ->view;
}

void StringCache::prefetch(std::string_view text) const {
  strings.prefetch(Text{text, absl::Hash<std::string_view>{}(text)});
}

}  // namespace taxoprobe
