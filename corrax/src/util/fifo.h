// A first-in, first-out queue whose items never move: items are built in place at the back, in
// chunks of a fixed count, and taken from the front. A reference to an item stays valid until
// the item is popped, whatever is pushed meanwhile, so an item may be worked on where it lies
// while its work pushes more. The chunks are kept when the queue runs empty, so a queue that
// is filled and drained over and over (the inference loop's activation queues) stops
// allocating once it has seen its largest size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace corrax {

template <class T>
class Fifo {
  // about 16 KiB of items per chunk, and at least a few
  static constexpr std::size_t chunk_items = std::max<std::size_t>(16384 / sizeof(T), 8);
  struct Chunk {
    alignas(T) std::byte bytes[chunk_items * sizeof(T)];
  };
  // A slot, with the end of its chunk and the chunk's number: the front and the back step
  // within their chunks by a pointer and look at the chunks only to leave one.
  struct Place {
    T* at = nullptr;
    T* end = nullptr;
    std::size_t chunk = 0;
  };

 public:
  Fifo() = default;
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  ~Fifo() { clear(); }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Taken by reference, as std::vector takes it: an item by value would be moved once more.
  // Returns the item where it lies, which stays there until it is popped.
  T& push_back(const T& item) { return emplace_back(item); }
  T& push_back(T&& item) { return emplace_back(std::move(item)); }
  // Builds the item at the back from `args`.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (back_.at == back_.end) next_back_chunk();
    T* made = new (back_.at) T(std::forward<Args>(args)...);
    ++back_.at;
    ++size_;
    return *made;
  }
  // Removes the item pushed last. REQUIRES: !empty().
  void pop_back() {
    std::destroy_at(--back_.at);
    if (--size_ == 0) {
      restart();
    } else if (back_.at == first_of(back_.chunk)) {
      // the item before it ends the chunk before
      --back_.chunk;
      back_.at = back_.end = first_of(back_.chunk) + chunk_items;
    }
  }
  // Removes the front item. REQUIRES: !empty().
  void pop_front() {
    std::destroy_at(front_.at++);
    if (--size_ == 0) {
      restart();
    } else if (front_.at == front_.end) {
      front_ = place(front_.chunk + 1);
    }
  }
  // Removes every item, keeping the chunks.
  void clear() {
    while (!empty()) pop_front();
  }

  // The front item. REQUIRES: !empty().
  T& front() { return *front_.at; }
  const T& front() const { return *front_.at; }

  // Reads the items from the front to the back.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    Iterator() = default;
    const T& operator*() const { return *at_.at; }
    const T* operator->() const { return at_.at; }
    Iterator& operator++() {
      // the back's chunk ends the walk where the back is, full or not
      if (++at_.at == at_.end && at_.chunk != fifo_->back_.chunk) at_ = fifo_->place(at_.chunk + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_.at == b.at_.at; }

   private:
    friend class Fifo;
    Iterator(const Fifo* fifo, Place at) : fifo_(fifo), at_(at) {}
    const Fifo* fifo_ = nullptr;
    Place at_;
  };
  Iterator begin() const { return Iterator(this, front_); }
  Iterator end() const { return Iterator(this, back_); }

 private:
  T* first_of(std::size_t chunk) const {
    return std::launder(reinterpret_cast<T*>(chunks_[chunk]->bytes));
  }
  Place place(std::size_t chunk) const {
    T* first = first_of(chunk);
    return {first, first + chunk_items, chunk};
  }
  // Moves the back to the start of the next chunk, made if there is none; an empty queue's
  // front goes there too.
  void next_back_chunk() {
    const std::size_t next = back_.at == nullptr ? 0 : back_.chunk + 1;
    if (next == chunks_.size()) chunks_.emplace_back(new Chunk);
    back_ = place(next);
    if (size_ == 0) front_ = back_;
  }
  // Empty: the kept chunks are filled again from the first.
  void restart() { front_ = back_ = place(0); }

  std::vector<std::unique_ptr<Chunk>> chunks_;
  Place front_;  // of the front item
  Place back_;   // after the back item
  std::size_t size_ = 0;
};

}  // namespace corrax
