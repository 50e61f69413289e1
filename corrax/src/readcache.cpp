#include "corrax/src/readcache.h"

#include <cstring>

namespace corrax {
namespace {

// A quick 64-bit mix of a few words; not SipHash: only for choosing a slot.
inline std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h ^= word;
  h *= 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 29);
}

std::uint64_t quick_hash(std::string_view text, std::uint64_t seed) {
  std::uint64_t h = mix(seed, text.size());
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = mix(h, word);
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = mix(h, word);
  }
  return h;
}

}  // namespace

const CXSegment& ReadCache::intern(Lexicon& lexicon, std::string_view name, std::string_view text,
                                   bool is_leaf) {
  // names come from a grammar's table, so their address stands for them in the slot choice
  const std::uint64_t h =
      quick_hash(text, mix(reinterpret_cast<std::uintptr_t>(name.data()), is_leaf ? 1 : 2));
  SegmentSlot& slot = segments_[h & (slots - 1)];
  const CXSegment* s = slot.segment;
  if (s != nullptr && slot.hash == h && s->is_leaf == is_leaf && s->text == text &&
      s->name == name) {
    return *s;
  }
  const CXSegment& interned = lexicon.intern(name, text, is_leaf);
  slot.segment = &interned;
  slot.hash = h;
  return interned;
}

CXPath ReadCache::path(Segments chain) {
  const std::size_t prefix_size = chain.size() - 1;
  if (prefix_size > max_prefix) return CXPath(chain);
  // the identity depends on every segment's name and the last one's text: remember it by the
  // last segment record and the names before it
  std::array<SegmentName, max_prefix> prefix{};
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(chain.back());
  for (std::size_t i = 0; i < prefix_size; ++i) {
    prefix[i] = chain[i]->name;
    h = mix(h, prefix[i].handle());
  }
  IdentitySlot& slot = identities_[mix(h, prefix_size) & (slots - 1)];
  if (slot.last != chain.back() || slot.prefix_size != prefix_size || slot.prefix != prefix) {
    slot.last = chain.back();
    slot.prefix_size = prefix_size;
    slot.prefix = prefix;
    slot.identity = path_identity(chain);
  }
  return CXPath(chain, slot.identity);
}

}  // namespace corrax
