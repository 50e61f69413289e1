#include "taxoprobe/src/stringcache.h"

namespace taxoprobe {

std::string_view StringCache::intern(std::string_view text) {
  auto it = strings.find(text);
  if (it != strings.end()) return *it;
  const std::string_view stored = arena_.store(text);
  strings.insert(stored);
  return stored;
}

}  // namespace taxoprobe
