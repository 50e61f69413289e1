#include "taxoprobe/src/stringcache.h"

namespace taxoprobe {

std::string_view StringCache::intern(std::string_view text) {
  return *strings.lazy_emplace(text, [&](const auto& construct) { construct(arena_.store(text)); });
}

}  // namespace taxoprobe
