// The memory in use, from the allocator's own count and the huge-page mappings.
#include "corrax/src/util/memory.h"

#include <malloc.h>

#include "corrax/src/util/hugepage.h"

namespace corrax {

std::size_t memory_in_use() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd + huge_bytes_mapped();
}

}  // namespace corrax
