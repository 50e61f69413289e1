// A matching binds variables to values: a small map from variable segment to value segment.
// Keys are compared by segment value (name and text), so any reference to the same variable
// finds its binding; inserting a present key replaces its value. Iteration order is
// insertion order.
//
// Matchings live in the rules and activations of the inference loop, which copies them for
// every partial match, and a rule of the taxonomy language binds three variables, so up to
// three bindings live inline, in order, a null key marking the first free place. Past three
// they move to a heap block that copies of the matching share: a copy takes a hold on the
// block, not its bindings. A matching holds the first `held` bindings of its block;
// extending it appends in place while it holds all that the block has (so a partial match
// that extends the bindings of the rule it came from shares them), and copies its part into
// a block of its own otherwise, or to change a binding others hold too. A large block
// indexes its bindings by key, so they are found in constant time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "corrax/src/segment.h"

namespace corrax {

class Matching {
 public:
  using Entry = std::pair<const CXSegment*, const CXSegment*>;

  Matching() = default;
  // A copy takes a hold on the block, if any.
  Matching(const Matching& other) : inline_(other.inline_) {
    if (on_heap()) ++block()->holders;
  }
  Matching(Matching&& other) noexcept : inline_(other.inline_) { other.inline_ = {}; }
  Matching& operator=(const Matching& other);
  Matching& operator=(Matching&& other) noexcept;
  ~Matching() {
    if (on_heap()) release();  // inline bindings own nothing
  }

  // The value bound to `key`, or nullptr.
  const CXSegment* find(const CXSegment& key) const {
    if (on_heap()) return find_on_heap(key);
    // keys mostly come from one lexicon, where equal segments are one record: addresses are
    // compared first, values only when none is the key's
    for (const Entry& e : inline_) {
      if (e.first == &key) return e.second;
    }
    for (const Entry& e : inline_) {
      if (e.first != nullptr && *e.first == key) return e.second;
    }
    return nullptr;
  }
  bool contains(const CXSegment& key) const { return find(key) != nullptr; }

  // Binds `key` to `value`, replacing an earlier binding of the same key.
  void insert(const CXSegment& key, const CXSegment& value) {
    // an empty matching takes its first binding without a comparison
    if (inline_[0].first == nullptr) {
      inline_[0] = Entry{&key, &value};
      return;
    }
    insert_past_first(key, value);
  }
  // Binds `key` after the bindings there, without looking for it among them.
  // REQUIRES: `key` is bound to nothing (compared by value).
  void append_unbound(const CXSegment& key, const CXSegment& value) {
    if (!on_heap()) {
      for (Entry& e : inline_) {
        if (e.first == nullptr) {
          e = Entry{&key, &value};
          return;
        }
      }
    }
    insert_past_first(key, value);  // past the inline places, the block keeps its own order
  }

  bool empty() const { return size() == 0; }
  std::size_t size() const {
    if (on_heap()) return held();
    std::size_t n = 0;
    while (n < inline_capacity && inline_[n].first != nullptr) ++n;
    return n;
  }
  // Makes room for `n` bindings (not in a block that other matchings hold too).
  void reserve(std::size_t n) {
    if (on_heap() || n > inline_capacity) reserve_past_inline(n);  // the inline places are there
  }
  const Entry* begin() const { return on_heap() ? block()->entries() : inline_.data(); }
  const Entry* end() const { return begin() + size(); }

  // Equal when both hold the same bindings, in any order.
  friend bool operator==(const Matching& a, const Matching& b);

 private:
  static constexpr std::size_t inline_capacity = 3;
  // A block with this many bindings indexes them by key.
  static constexpr std::uint32_t index_from = 16;

  struct Index;
  // The bindings past the inline ones: `capacity` places, the first `size` written (by all its
  // holders together), right after the header.
  struct Block {
    std::uint32_t size = 0;
    std::uint32_t capacity;
    std::uint32_t holders = 1;     // matchings that hold the block
    std::unique_ptr<Index> index;  // positions by key, once the block is large
    explicit Block(std::uint32_t room);
    ~Block();
    // Indexes the bindings written so far; later ones are indexed as they are appended.
    void build_index();
    // Forgets the bindings from `n` on. REQUIRES: they belong to no holder.
    void truncate(std::uint32_t n);
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
  };
  // The key of inline_[0] that says the bindings are in the block its value points to; no
  // segment of any lexicon has this address. The value of inline_[1] then holds `held`.
  static const CXSegment heap_mark;

  bool on_heap() const { return inline_[0].first == &heap_mark; }
  Block* block() const {
    return reinterpret_cast<Block*>(const_cast<CXSegment*>(inline_[0].second));
  }
  // How many of the block's bindings are this matching's.
  std::uint32_t held() const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(inline_[1].second));
  }
  // A matching on the heap keeps no inline binding.
  void hold(Block* b, std::uint32_t n) {
    inline_ = {};
    inline_[0] = Entry{&heap_mark, reinterpret_cast<const CXSegment*>(b)};
    inline_[1] = Entry{nullptr, reinterpret_cast<const CXSegment*>(std::uintptr_t{n})};
  }
  const CXSegment* find_on_heap(const CXSegment& key) const;
  // The position of `key` among the bindings held, or held() when absent.
  std::uint32_t position(const CXSegment& key) const;
  // `reserve` of more than the inline places, or on the heap.
  void reserve_past_inline(std::size_t n);
  // `insert` into a matching that has a binding.
  void insert_past_first(const CXSegment& key, const CXSegment& value);
  // `insert` once on the heap.
  void insert_on_heap(const CXSegment& key, const CXSegment& value);
  // Moves the bindings into a block of this matching's own with room for `capacity`.
  // REQUIRES: capacity >= size().
  void move_to_block(std::size_t capacity);
  // Gives up the hold on the block, freeing it when it was the last, and leaves the
  // matching empty.
  void release();

  std::array<Entry, inline_capacity> inline_ = {};
};

// A matching of more bindings than this is shown as a window of them: the first and the
// last half of this many, with "…[N bindings left out]…" in the place of the others. The
// records and messages that show a rule's bindings stay short this way, however long the
// rule; those of ordinary rules show them all.
inline constexpr std::size_t max_shown_bindings = 20;

// Appends the debug form: {key: value, …} with each segment in its debug form.
void append_debug_form(std::string& out, const Matching& matching);
std::string debug_form(const Matching& matching);
// The debug form of the window: {k1: v1, …, …[N bindings left out]…, kN: vN}; the whole
// debug form for a matching of no more than `max_shown_bindings` bindings.
void append_debug_window(std::string& out, const Matching& matching);

// Appends the bindings as a message shows them: "<X> = rex, <N> = 3", in iteration order,
// each text made visible and a long one cut as `visible_quote` cuts it, an empty value
// written ""; past `max_shown_bindings`, their window; "none" when the matching is empty.
void append_bindings(std::string& out, const Matching& matching);

// Re-keys bindings of canonical variables (a matching, or a rule tree hit's list) by a rule's
// own variables through `varmap` (canonical variable -> the rule's variable). A key missing
// from `varmap` is a broken invariant and fails.
Matching get_real_matching(std::span<const Matching::Entry> bindings, const Matching& varmap);
// The same bindings bound in `into`, one after the other, as `insert` binds them.
// REQUIRES: `bindings` bind each canonical variable once, and `varmap` no two of them to the
// same variable (a climb's bindings and a renaming's inverse do).
void add_real_bindings(std::span<const Matching::Entry> bindings, const Matching& varmap,
                       Matching& into);

}  // namespace corrax
