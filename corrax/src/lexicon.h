// The lexicon interns segments: exactly one immutable record per distinct (name, text,
// is_leaf), found under its 64-bit SipHash-1-3 key. Records live in a pool and never move,
// so references stay valid as long as the lexicon; it only grows. Interning an existing
// segment costs one hash and one lookup and allocates nothing.
//
// A new word makes a segment, and a big knowledge base reads millions, so records are kept
// small: the pool holds the segments alone, and the table that finds a key holds a segment's
// four-byte number and half its key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "corrax/src/path.h"
#include "corrax/src/segment.h"
#include "corrax/src/util/arena.h"
#include "corrax/src/util/hash.h"
#include "corrax/src/util/hugepage.h"
#include "corrax/src/util/slotcache.h"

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
  const CXSegment& intern(std::string_view name, std::string_view text, bool is_leaf) {
    return intern(calculate_hash(name, text, is_leaf), name, text, is_leaf);
  }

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
  // `intern` in two steps, for the fact reader, which looks up several segments at once:
  // `prefetch` returns the triple's key and starts loading the table slot it will be found
  // in, so that the cache misses of several lookups overlap; `intern` with that key then
  // completes one. REQUIRES (intern): key == calculate_hash(name, text, is_leaf).
  friend class ReaderCore;
  std::uint64_t prefetch(std::string_view name, std::string_view text, bool is_leaf) const {
    const Key key{calculate_hash(name, text, is_leaf), name, text, is_leaf};
    segments.prefetch(key);
    return key.value;
  }
  const CXSegment& intern(std::uint64_t key, std::string_view name, std::string_view text,
                          bool is_leaf);

  using Cells = Pool<CXSegment>;
  // What the table holds of a segment: its number in the pool and the top half of its key.
  // The table hashes and rejects by that half alone, so growing the table and probing past
  // other segments never visit their records (a cache miss each in a big lexicon). Where the
  // half matches, the segment decides: equal name, text and leaf-ness are the same key, and
  // anything else has its key computed again, so the whole key still decides identity.
  struct Entry {
    std::uint32_t cell;
    std::uint32_t check;
  };
  static std::uint32_t check_of(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }
  // A triple to look up, with its key.
  struct Key {
    std::uint64_t value;
    std::string_view name;
    std::string_view text;
    bool is_leaf;
  };
  struct EntryHash {
    using is_transparent = void;
    // the half's 32 bits spread over the word, so that every slot of a big table is used
    static std::size_t spread(std::uint32_t check) { return check * 0x9e3779b97f4a7c15ULL; }
    std::size_t operator()(Entry entry) const { return spread(entry.check); }
    std::size_t operator()(const Key& key) const { return spread(check_of(key.value)); }
  };
  struct EntryEq {
    using is_transparent = void;
    bool operator()(Entry a, Entry b) const { return a.cell == b.cell; }
    bool operator()(Entry entry, const Key& key) const;
    bool operator()(const Key& key, Entry entry) const { return (*this)(entry, key); }
    const Cells* cells;
  };

  // The handle of the segment name `name`, remembered for the names last asked for: they are
  // mostly read from a few tables of rule names, so where a name lies stands for it.
  SegmentName name_of(std::string_view name);
  // A name asked for: where it was asked, and the name itself (the table of names' copy once
  // found), compared by its text.
  struct AskedName {
    const char* where = nullptr;
    std::string_view name;
    friend bool operator==(const AskedName& a, const AskedName& b) {
      return a.where == b.where && same_text(a.name, b.name);
    }
  };
  struct AskedHash {
    std::uint64_t operator()(const AskedName& asked) const {
      return (reinterpret_cast<std::uintptr_t>(asked.where) >> 3) ^ asked.name.size();
    }
  };
  SlotCache<AskedName, SegmentName, 64, AskedHash> names_;

  Cells cells_;
  HugeHashSet<Entry, EntryHash, EntryEq> segments{0, EntryHash{}, EntryEq{&cells_}};
  TextArena texts_;
  std::vector<const CXSegment*> vars_;  // make_var(n) at index n
};

}  // namespace corrax
