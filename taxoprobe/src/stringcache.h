// The knowledge base's interning set of texts: each distinct text is stored once and never
// removed, changed or moved, so the view `intern` hands out stays valid as long as the cache.
// Rules keep their fact, section and output texts here, so they outlive the telling.
#pragma once

#include <cstddef>
#include <string_view>

#include "corrax/src/util/arena.h"
#include "corrax/src/util/hugepage.h"

namespace taxoprobe {

class StringCache {
 public:
  // The stored copy of `text`, stored now if it is new.
  std::string_view intern(std::string_view text);

  std::size_t size() const { return strings.size(); }

  // Starts loading the memory that interning `text` will look at.
  void prefetch(std::string_view text) const;

 private:
  // A text with its hash, stored or looked up. The set grows and probes by the hash alone, so
  // it reads a stored text only to confirm a match: growing a large cache never visits the
  // texts, which lie in memory no longer cached.
  struct Text {
    std::string_view view;
    std::size_t hash;
  };
  struct ByHash {
    std::size_t operator()(const Text& text) const { return text.hash; }
  };
  struct Same {
    bool operator()(const Text& a, const Text& b) const {
      return a.hash == b.hash && a.view == b.view;
    }
  };

  // views into arena_
  corrax::HugeHashSet<Text, ByHash, Same> strings;
  corrax::TextArena arena_;
};

}  // namespace taxoprobe
