// The knowledge base's interning set of texts: each distinct text is stored once and never
// removed, changed or moved, so the view `intern` hands out stays valid as long as the cache.
// Rules keep their fact, section and output texts here, so they outlive the telling.
#pragma once

#include <cstddef>
#include <string_view>

#include "corrax/src/arena.h"
#include "corrax/src/hugepage.h"

namespace taxoprobe {

class StringCache {
 public:
  // The stored copy of `text`, stored now if it is new.
  std::string_view intern(std::string_view text);

  std::size_t size() const { return strings.size(); }

 private:
  // views into arena_
  corrax::HugeHashSet<std::string_view> strings;
  corrax::TextArena arena_;
};

}  // namespace taxoprobe
