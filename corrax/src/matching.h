// A matching binds variables to values: a small map from variable segment to value segment.
// Keys are compared by segment value (name and text), so any reference to the same variable
// finds its binding; inserting a present key replaces its value. A rule binds a handful of
// variables, so a flat array beats a node-based map; iteration order is insertion order and
// nothing may depend on it.
//
// Matchings are kept by the hundred thousand (every rule waiting in the tree has one), and
// such a rule has bound two variables at most in the taxonomy language, so a matching is the
// size of two bindings: up to two live inline, a null key marking a free place; past two they
// move to a heap block, and the first inline binding then holds a mark key and the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "corrax/src/segment.h"

namespace corrax {

class Matching {
 public:
  using Entry = std::pair<const CXSegment*, const CXSegment*>;

  Matching() = default;
  // Inline bindings are copied as they lie; a block is copied into a block of its size.
  Matching(const Matching& other) : inline_{other.inline_[0], other.inline_[1]} {
    if (other.on_heap()) copy_block(other);
  }
  Matching(Matching&& other) noexcept : inline_{other.inline_[0], other.inline_[1]} {
    other.inline_[0] = other.inline_[1] = Entry{};
  }
  Matching& operator=(const Matching& other);
  Matching& operator=(Matching&& other) noexcept;
  ~Matching() {
    if (on_heap()) release();  // inline bindings own nothing
  }

  // The value bound to `key`, or nullptr.
  const CXSegment* find(const CXSegment& key) const {
    for (const Entry& e : *this) {
      if (same_segment(e.first, &key)) return e.second;
    }
    return nullptr;
  }
  bool contains(const CXSegment& key) const { return find(key) != nullptr; }

  // Binds `key` to `value`, replacing an earlier binding of the same key.
  void insert(const CXSegment& key, const CXSegment& value);

  bool empty() const { return size() == 0; }
  std::size_t size() const {
    if (on_heap()) return block()->size;
    return static_cast<std::size_t>(inline_[0].first != nullptr) +
           static_cast<std::size_t>(inline_[1].first != nullptr);
  }
  // Makes room for `n` bindings.
  void reserve(std::size_t n);
  const Entry* begin() const { return on_heap() ? block()->entries() : inline_; }
  const Entry* end() const { return begin() + size(); }

  // Equal when both hold the same bindings, in any order.
  friend bool operator==(const Matching& a, const Matching& b);

 private:
  static constexpr std::size_t inline_capacity = 2;

  // The bindings past two: `capacity` places, the first `size` used, right after the header.
  struct Block {
    std::uint32_t size;
    std::uint32_t capacity;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
  };
  // The key of inline_[0] that says the bindings are in the block its value points to; no
  // segment of any lexicon has this address.
  static const CXSegment heap_mark;

  bool on_heap() const { return inline_[0].first == &heap_mark; }
  Block* block() const {
    return reinterpret_cast<Block*>(const_cast<CXSegment*>(inline_[0].second));
  }
  Entry* data() { return on_heap() ? block()->entries() : inline_; }
  // Adds a binding whose key is not bound yet.
  void append(const Entry& entry);
  // Moves the bindings into a block with room for `capacity`. REQUIRES: capacity >= size().
  void grow(std::size_t capacity);
  // Frees the block, if any, and leaves the matching empty.
  void release();
  // Makes this matching, whose inline places hold `other`'s mark, a copy of `other`'s block.
  void copy_block(const Matching& other);

  Entry inline_[inline_capacity] = {};
};

// Appends the debug form: {key: value, …} with each segment in its debug form.
void append_debug_form(std::string& out, const Matching& matching);
std::string debug_form(const Matching& matching);

// Re-keys bindings of canonical variables by a rule's own variables through `varmap`
// (canonical variable -> the rule's variable). A key missing from `varmap` is a broken
// invariant and stops the process.
Matching get_real_matching(const Matching& matching, const Matching& varmap);
// The same bindings bound in `into`, one after the other, as `insert` binds them.
void add_real_bindings(const Matching& matching, const Matching& varmap, Matching& into);

}  // namespace corrax
