// A reader's memory of what it read recently: the segment interned for a parse node and the
// identity of the path that ends in it. Reading the same words again (the same rule texts,
// the words of one benchmark iteration, substituted facts) then costs a cheap hash and a
// compare instead of SipHash and a table lookup. The cache is direct-mapped with a fixed
// number of slots, so it never grows; a miss falls back to the lexicon and SipHash, which
// decide as always. Invariant: a hit returns exactly what the lexicon and `path_identity`
// would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corrax/src/lexicon.h"
#include "corrax/src/path.h"
#include "corrax/src/segment.h"

namespace corrax {

class ReadCache {
 public:
  // The segment the lexicon interns for (name, text, is_leaf).
  const CXSegment& intern(Lexicon& lexicon, std::string_view name, std::string_view text,
                          bool is_leaf);

  // `intern` in two steps, for a reader that looks up all the nodes of a fact before it
  // interns them, so that the lexicon's cache misses for new segments overlap: `look_up`
  // checks the cache and, where it does not hold the segment, starts the lexicon's lookup;
  // `intern` with what that returned completes it, for the same triple.
  struct LookUp {
    const CXSegment* found;  // the cache's segment, or null
    std::uint64_t hash;      // the quick hash that chooses the slot
    std::uint64_t key;       // the lexicon's key, where not found
  };
  LookUp look_up(const Lexicon& lexicon, std::string_view name, std::string_view text,
                 bool is_leaf) const;
  const CXSegment& intern(Lexicon& lexicon, const LookUp& look_up, std::string_view name,
                          std::string_view text, bool is_leaf) {
    // a segment found stays right even if its slot has been given to another since
    if (look_up.found != nullptr) return *look_up.found;
    return remember(lexicon, look_up.hash, look_up.key, name, text, is_leaf);
  }

  // The path over `chain`, its identity remembered per last segment and prefix of names.
  CXPath path(Segments chain);

 private:
  static constexpr std::size_t slots = 4096;  // a power of two

  // A slot keeps the quick hash its segment was found under, so that a slot holding another
  // segment is passed over without reading that segment: in a large lexicon it lies in memory
  // no longer cached.
  struct SegmentSlot {
    const CXSegment* segment = nullptr;
    std::uint64_t hash = 0;
  };
  // Chains up to this long are remembered; longer ones are hashed every time.
  static constexpr std::size_t max_prefix = 2;
  struct IdentitySlot {
    const CXSegment* last = nullptr;
    std::size_t prefix_size = 0;
    std::array<SegmentName, max_prefix> prefix{};  // the names of the segments before the last
    std::uint64_t identity = 0;
  };

  // The segment the slot chosen by quick hash `h` holds for the triple, or null.
  const CXSegment* held(std::uint64_t h, std::string_view name, std::string_view text,
                        bool is_leaf) const;
  // The lexicon's segment for the triple, under its key, remembered in the slot of `h`.
  const CXSegment& remember(Lexicon& lexicon, std::uint64_t h, std::uint64_t key,
                            std::string_view name, std::string_view text, bool is_leaf);

  std::vector<SegmentSlot> segments_ = std::vector<SegmentSlot>(slots);
  std::vector<IdentitySlot> identities_ = std::vector<IdentitySlot>(slots);
};

}  // namespace corrax
