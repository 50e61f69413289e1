// Text that lives as long as its owner: bytes are copied once into large chunks that are
// never freed or moved while the arena lives, so the views it hands out stay valid.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace corrax {

class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // Copies `text` into the arena and returns a view of the copy.
  std::string_view store(std::string_view text);

  // Bytes held in chunks, used or not.
  std::size_t capacity() const { return capacity_; }

 private:
  static constexpr std::size_t chunk_size = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace corrax
