// The lexicon interns segments: exactly one immutable record per distinct (name, text,
// is_leaf), found under its 64-bit SipHash-1-3 key. Records live in a pool and never move,
// so references stay valid as long as the lexicon; it only grows. Interning an existing
// segment costs one hash and one lookup and allocates nothing.
//
// A segment or two is made for every fact read, so records are kept small: each pool cell
// holds the segment and its key, the table that finds a key holds only the cell's four-byte
// number, hashed and compared through the key in the cell, and a text that equals part of the
// text stored just before is not stored again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "corrax/src/arena.h"
#include "corrax/src/hash.h"
#include "corrax/src/path.h"
#include "corrax/src/segment.h"

namespace corrax {

class Lexicon {
 public:
  Lexicon() = default;
  Lexicon(const Lexicon&) = delete;
  Lexicon& operator=(const Lexicon&) = delete;

  // SipHash-1-3 (keys zero) of: name bytes, 0xFF, text bytes, 0xFF, leaf byte (1 or 0).
  static std::uint64_t calculate_hash(std::string_view name, std::string_view text, bool is_leaf);

  // The segment for (name, text, is_leaf), created when new. The key alone decides
  // identity: a colliding triple gets the first triple's segment.
  const CXSegment& intern(std::string_view name, std::string_view text, bool is_leaf);

  // The same as `intern`, for callers that own the name or the text.
  const CXSegment& intern_with_name(std::string name, std::string_view text, bool is_leaf) {
    return intern(name, text, is_leaf);
  }
  const CXSegment& intern_with_text(std::string_view name, std::string text, bool is_leaf) {
    return intern(name, text, is_leaf);
  }

  // The canonical variable number n: name "var", text "<X" n ">", a leaf.
  const CXSegment& make_var(std::size_t n);

  // The one-segment path of the rule tree's root: name "fact", text "0", not a leaf.
  CXPath empty_path();

  // Number of distinct segments.
  std::size_t size() const { return segments.size(); }

 private:
  struct Cell {
    std::uint64_t key;
    CXSegment segment;
  };
  using Cells = Pool<Cell>;
  // A key to look up, told apart from the cell numbers the table holds.
  struct Key {
    std::uint64_t value;
  };
  // Hashes and compares cell numbers by their cells' keys, and keys as themselves.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::uint32_t cell) const { return (*cells)[cell].key; }
    std::size_t operator()(Key key) const { return key.value; }
    const Cells* cells;
  };
  struct KeyEq {
    using is_transparent = void;
    bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
    bool operator()(std::uint32_t cell, Key key) const { return (*cells)[cell].key == key.value; }
    bool operator()(Key key, std::uint32_t cell) const { return (*this)(cell, key); }
    const Cells* cells;
  };

  Cells cells_;
  absl::flat_hash_set<std::uint32_t, KeyHash, KeyEq> segments{0, KeyHash{&cells_}, KeyEq{&cells_}};
  // A stored copy of `text`. A fact's nodes are interned top first, so the text of a new leaf
  // usually lies within the text just stored for its fact: it is then a view of that copy.
  std::string_view stored_text(std::string_view text);

  TextArena texts_;
  std::string_view last_source_;        // the text stored last, where the caller had it
  std::string_view last_stored_;        // and its copy
  std::vector<const CXSegment*> vars_;  // make_var(n) at index n
};

}  // namespace corrax
