// A first-in, first-out queue on one vector: items are pushed at the back and taken from the
// front, and the storage is kept when the queue runs empty, so a queue that is filled and
// drained over and over (the inference loop's activation queues) stops allocating once it has
// seen its largest size. Items are built in their slots, and popping the front leaves it in
// its slot, so an item may be worked on where it lies while nothing is pushed. The slots
// before the front, and what their items still hold, are given up only when the queue has
// been emptied.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace corrax {

template <class T>
class Fifo {
 public:
  // the front's address against the end's, not indexes: a vector's size divides by the
  // item's size, which activations do not have as a power of two
  bool empty() const { return items_.data() + head_ == std::to_address(items_.end()); }
  std::size_t size() const { return items_.size() - head_; }

  // Taken by reference, as std::vector takes it: an item by value would be moved once more.
  // Returns the item where it lies, which a later push may move.
  T& push_back(const T& item) { return items_.emplace_back(item); }
  T& push_back(T&& item) { return items_.emplace_back(std::move(item)); }
  // Builds the item at the back from `args`, where a push would move it there.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return items_.emplace_back(std::forward<Args>(args)...);
  }
  // Removes the item pushed last. REQUIRES: !empty().
  void pop_back() { items_.pop_back(); }

  // Removes the front item; it lives on in its slot until the queue is empty. REQUIRES:
  // !empty().
  void pop_front() {
    ++head_;
    if (empty()) {
      items_.clear();  // keeps the capacity
      head_ = 0;
    }
  }

  // Removes every item, keeping the capacity.
  void clear() {
    items_.clear();
    head_ = 0;
  }

  // The front item, which a push may move. REQUIRES: !empty().
  T& front() { return items_[head_]; }
  const T& front() const { return items_[head_]; }
  auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T> items_;
  std::size_t head_ = 0;
};

}  // namespace corrax
