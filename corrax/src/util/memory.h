// How much memory the process holds: the heap in use and the huge-page mappings. The memory
// budget of a knowledge base compares it with its limit between steps; it is the
// process's, which in a program with one knowledge base is that knowledge base's own.
#pragma once

#include <cstddef>

namespace corrax {

// Bytes of heap in use (small blocks and large mapped ones) and of huge-page mappings.
std::size_t memory_in_use();

}  // namespace corrax
