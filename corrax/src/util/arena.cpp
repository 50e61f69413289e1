// The text arena's chunks.
#include "corrax/src/util/arena.h"

#include <cstring>

namespace corrax {

std::string_view TextArena::store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    // a text larger than a chunk gets a chunk of its own; the current one stays in use
    const std::size_t size = text.size() > chunk_size / 4 ? text.size() : chunk_size;
    chunks_.push_back(std::make_unique<char[]>(size));
    if (size != chunk_size) {
      std::memcpy(chunks_.back().get(), text.data(), text.size());
      return {chunks_.back().get(), text.size()};
    }
    free_ = chunks_.back().get();
    left_ = size;
  }
  char* copy = free_;
  std::memcpy(copy, text.data(), text.size());
  free_ += text.size();
  left_ -= text.size();
  return {copy, text.size()};
}

}  // namespace corrax
