// Memory for the large hash tables of a knowledge base: the lexicon's, the trees' and the
// text caches'. They grow with everything told and are reached at random, so past a few
// megabytes nearly every probe would also miss the address translation cache (one entry
// per 4 KiB page). An allocation of at least one huge page is therefore mapped on its own,
// aligned to a huge-page boundary and advised to be backed by transparent huge pages; one
// entry then covers 2 MiB. Smaller ones come from the heap as usual. The advice is only
// advice: where the system gives no huge pages the memory is ordinary and nothing changes
// but speed. A mapping spans its bytes rounded up to whole pages, so memory use stays that
// of the heap.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

namespace corrax {

// The size of a transparent huge page on the platforms we run on.
inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

// `bytes` of zeroed memory mapped for this allocation alone, starting on a huge-page
// boundary, advised for huge pages. When the system refuses, does what operator new does: calls
// the new-handler and tries again, or throws std::bad_alloc when there is none.
// REQUIRES: bytes >= huge_page_bytes.
void* map_huge(std::size_t bytes);

// Unmaps what `map_huge(bytes)` returned.
void unmap_huge(void* memory, std::size_t bytes);

// The bytes mapped by map_huge and not unmapped yet, in the whole process.
std::size_t huge_bytes_mapped();

// An allocator for hash tables: requests of at least a huge page go to `map_huge`, the rest
// to std::allocator. The size passed back on deallocation tells which one served it.
template <class T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}  // implicit, as allocators rebind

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
