// The knowledge base's interning set of texts: each distinct text is stored once and never
// removed, changed or moved, so the text `intern` hands out is a cached text as long as the
// cache lives. Rules keep their fact, section and output texts here, so they outlive the
// telling.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "corrax/src/util/arena.h"
#include "corrax/src/util/cachedtext.h"
#include "corrax/src/util/hugepage.h"

namespace taxoprobe {

class StringCache {
 public:
  // The stored copy of `text`, stored now if it is new.
  corrax::CachedText intern(std::string_view text);

  // The stored copies of `texts` in `kept`, in order, storing the new ones. In a large cache
  // the lookup of a new text misses the processor's caches; the lookups of all the texts are
  // started together, so that they wait for memory once instead of in turn.
  // REQUIRES: kept.size() == texts.size().
  void intern(std::span<const std::string_view> texts, std::span<corrax::CachedText> kept);

  std::size_t size() const { return strings.size(); }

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

  static Text key_of(std::string_view text);
  corrax::CachedText intern(const Text& key);

  // views into arena_
  corrax::HugeHashSet<Text, ByHash, Same> strings;
  corrax::TextArena arena_;
};

}  // namespace taxoprobe
