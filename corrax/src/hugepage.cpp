#include "corrax/src/hugepage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace corrax {
namespace {

std::size_t page_bytes() {
  static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + page_bytes() - 1) / page_bytes() * page_bytes();
}

}  // namespace

void* map_huge(std::size_t bytes) {
  const std::size_t length = whole_pages(bytes);
  // map a huge page more than needed, then give back what lies before the first boundary
  // and after the end
  const std::size_t reach = length + huge_page_bytes;
  void* mapped = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
  if (aligned != start) munmap(mapped, aligned - start);
  const std::uintptr_t end = aligned + length;
  if (end != start + reach) munmap(reinterpret_cast<void*>(end), start + reach - end);
  void* memory = reinterpret_cast<void*>(aligned);
  madvise(memory, length, MADV_HUGEPAGE);
  return memory;
}

void unmap_huge(void* memory, std::size_t bytes) { munmap(memory, whole_pages(bytes)); }

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORRAX_HEAP_PIECES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORRAX_HEAP_PIECES 1
#endif

#ifdef CORRAX_HEAP_PIECES
// Under AddressSanitizer every piece is a heap block of its own, so that reading past a piece
// or keeping one after it was given back is still caught.
std::byte* take_piece() { return new std::byte[piece_bytes]; }
void give_back_piece(std::byte* piece) { delete[] piece; }
#else
namespace {

// Where pieces come from: the mapping being cut, and the pieces given back. It lives until
// the process ends; its mappings are never returned to the system.
struct PieceStore {
  std::mutex mutex;
  std::byte* cut = nullptr;  // the uncut rest of the newest mapping
  std::size_t left = 0;
  std::vector<std::byte*> given_back;
};

PieceStore& piece_store() {
  static PieceStore* const store = new PieceStore;
  return *store;
}

}  // namespace

std::byte* take_piece() {
  PieceStore& store = piece_store();
  const std::lock_guard lock(store.mutex);
  if (!store.given_back.empty()) {
    std::byte* piece = store.given_back.back();
    store.given_back.pop_back();
    return piece;
  }
  if (store.left < piece_bytes) {
    constexpr std::size_t mapping_bytes = huge_page_bytes;
    static_assert(mapping_bytes % piece_bytes == 0, "pieces cut a mapping without a rest");
    store.cut = static_cast<std::byte*>(map_huge(mapping_bytes));
    store.left = mapping_bytes;
  }
  std::byte* piece = store.cut;
  store.cut += piece_bytes;
  store.left -= piece_bytes;
  return piece;
}

void give_back_piece(std::byte* piece) {
  PieceStore& store = piece_store();
  const std::lock_guard lock(store.mutex);
  store.given_back.push_back(piece);
}
#endif

}  // namespace corrax
