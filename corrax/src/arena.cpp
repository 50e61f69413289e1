#include "corrax/src/arena.h"

#include <cstring>

namespace corrax {

std::string_view TextArena::store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > left_) {
    // a large text gets a block of its own; the current chunk stays in use
    if (text.size() > chunk_size / 4) {
      large_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
      capacity_ += text.size();
      std::memcpy(large_.back().get(), text.data(), text.size());
      return {large_.back().get(), text.size()};
    }
    free_ = reinterpret_cast<char*>(chunks_.add());
    left_ = chunk_size;
    capacity_ += chunk_size;
  }
  char* copy = free_;
  std::memcpy(copy, text.data(), text.size());
  free_ += text.size();
  left_ -= text.size();
  return {copy, text.size()};
}

}  // namespace corrax
