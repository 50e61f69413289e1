// Storage that lives as long as its owner and never moves: text copied once into large
// chunks (TextArena), and objects of one type built in place in large chunks (Pool). Nothing
// is freed or moved while the owner lives, so the views and pointers they hand out stay
// valid; neither pays a heap allocation of its own per item.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace corrax {

class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // Copies `text` into the arena and returns a view of the copy.
  std::string_view store(std::string_view text);

 private:
  static constexpr std::size_t chunk_size = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
};

// Objects of type T, built one at a time into chunks of a power-of-two count that never
// move, numbered from 0 in the order made, and destroyed together with the pool. Moving the
// pool keeps every object where it is.
template <class T>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  Pool(Pool&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
  Pool& operator=(Pool&& other) noexcept {
    if (this != &other) {
      destroy();
      chunks_ = std::move(other.chunks_);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~Pool() { destroy(); }

  // A new object built from `args`, numbered size() before the call.
  template <class... Args>
  T* make(Args&&... args) {
    // a chunk's cells are raw bytes: nothing to initialise
    if (size_ % per_chunk == 0) chunks_.emplace_back(new Cell[per_chunk]);
    T* made = new (chunks_.back()[size_ % per_chunk].bytes) T(std::forward<Args>(args)...);
    ++size_;
    return made;
  }

  // The object numbered `i`. REQUIRES: i < size().
  T& operator[](std::size_t i) const {
    return *std::launder(reinterpret_cast<T*>(chunks_[i / per_chunk][i % per_chunk].bytes));
  }

  std::size_t size() const { return size_; }

 private:
  struct Cell {
    alignas(T) std::byte bytes[sizeof(T)];
  };
  // the largest power of two that keeps a chunk within 64 KiB, at least one
  static constexpr std::size_t per_chunk = [] {
    std::size_t n = 1;
    while (2 * n * sizeof(Cell) <= 64 * 1024) n *= 2;
    return n;
  }();

  void destroy() {
    for (std::size_t i = 0; i < size_; ++i) (*this)[i].~T();
    chunks_.clear();
    size_ = 0;
  }

  std::vector<std::unique_ptr<Cell[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace corrax
