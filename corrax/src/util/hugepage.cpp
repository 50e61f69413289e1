// Mappings for the large tables, with transparent huge pages asked for.
#include "corrax/src/util/hugepage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace corrax {
namespace {

std::size_t page_bytes() {
  static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + page_bytes() - 1) / page_bytes() * page_bytes();
}

// every thread's mappings, counted as they are made and given back
std::atomic<std::size_t> mapped_bytes = 0;

}  // namespace

void* map_huge(std::size_t bytes) {
  const std::size_t length = whole_pages(bytes);
  // map a huge page more than needed, then give back what lies before the first boundary
  // and after the end
  const std::size_t reach = length + huge_page_bytes;
  void* mapped;
  while ((mapped = mmap(nullptr, reach, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                        0)) == MAP_FAILED) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
  if (aligned != start) munmap(mapped, aligned - start);
  const std::uintptr_t end = aligned + length;
  if (end != start + reach) munmap(reinterpret_cast<void*>(end), start + reach - end);
  void* memory = reinterpret_cast<void*>(aligned);
  madvise(memory, length, MADV_HUGEPAGE);
  mapped_bytes.fetch_add(length, std::memory_order_relaxed);
  return memory;
}

void unmap_huge(void* memory, std::size_t bytes) {
  munmap(memory, whole_pages(bytes));
  mapped_bytes.fetch_sub(whole_pages(bytes), std::memory_order_relaxed);
}

std::size_t huge_bytes_mapped() { return mapped_bytes.load(std::memory_order_relaxed); }

}  // namespace corrax
