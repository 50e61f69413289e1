// Memory for what a knowledge base grows without bound: its large hash tables (the lexicon's,
// the trees' and the text caches') and the arenas of segments, tree nodes and texts. All of
// it is reached at random, so past a few megabytes nearly every access would also miss the
// address translation cache (one entry per 4 KiB page). It is therefore mapped aligned to a
// huge-page boundary and advised to be backed by transparent huge pages; one entry then
// covers 2 MiB. The advice is only advice: where the system gives no huge pages the memory
// is ordinary and nothing changes but speed.
//
// A table of at least one huge page is mapped on its own, its bytes rounded up to whole
// pages; smaller ones come from the heap as usual. Arenas take their chunks as pieces of
// `piece_bytes` cut from huge-page mappings shared by the whole process, so that at most one
// mapping is partly cut; a piece given back is kept for the next arena that needs one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

namespace corrax {

// The size of a transparent huge page on the platforms we run on.
inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// `bytes` of zeroed memory mapped for this allocation alone, starting on a huge-page
// boundary, advised for huge pages. Throws std::bad_alloc when the system refuses.
// REQUIRES: bytes >= huge_page_bytes.
void* map_huge(std::size_t bytes);

// Unmaps what `map_huge(bytes)` returned.
void unmap_huge(void* memory, std::size_t bytes);

// The size of an arena's chunk.
inline constexpr std::size_t piece_bytes = 64 * 1024;

// `piece_bytes` of memory, uninitialised, aligned for any object that fits. Safe to call from
// several threads. Throws std::bad_alloc when the system refuses.
std::byte* take_piece();

// Hands back what `take_piece` returned, for the next `take_piece`.
void give_back_piece(std::byte* piece);

// The pieces one arena holds, in the order taken; given back when the list is destroyed.
class Pieces {
 public:
  Pieces() = default;
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  Pieces(Pieces&& other) noexcept : pieces_(std::exchange(other.pieces_, {})) {}
  Pieces& operator=(Pieces&& other) noexcept {
    if (this != &other) {
      clear();
      pieces_ = std::exchange(other.pieces_, {});
    }
    return *this;
  }
  ~Pieces() { clear(); }

  // A new piece, appended to the list.
  std::byte* add() {
    pieces_.push_back(take_piece());
    return pieces_.back();
  }

  // The piece taken `i`-th. REQUIRES: i < size().
  std::byte* operator[](std::size_t i) const { return pieces_[i]; }
  std::size_t size() const { return pieces_.size(); }

  // Gives every piece back.
  void clear() {
    for (std::byte* piece : pieces_) give_back_piece(piece);
    pieces_.clear();
  }

 private:
  std::vector<std::byte*> pieces_;
};

// An allocator for hash tables: requests of at least a huge page go to `map_huge`, the rest
// to std::allocator. The size passed back on deallocation tells which one served it.
template <class T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < huge_page_bytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(map_huge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (n * sizeof(T) < huge_page_bytes) return std::allocator<T>().deallocate(p, n);
    unmap_huge(p, n * sizeof(T));
  }

  template <class U>
  friend bool operator==(const HugePageAllocator&, const HugePageAllocator<U>&) {
    return true;
  }
};

// The hash tables that grow with a knowledge base, on that allocator.
template <class K, class V, class Hash = absl::Hash<K>>
using HugeHashMap =
    absl::flat_hash_map<K, V, Hash, std::equal_to<K>, HugePageAllocator<std::pair<const K, V>>>;
template <class T, class Hash = absl::Hash<T>, class Eq = std::equal_to<T>>
using HugeHashSet = absl::flat_hash_set<T, Hash, Eq, HugePageAllocator<T>>;

}  // namespace corrax
