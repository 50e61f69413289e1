// A path is the chain of segments from a fact's top node down to one node; a fact is the list
// of its paths in depth-first order. A path's identity (SipHash-1-3 of every segment's name
// and the last segment's text) is computed once at construction, and both trees key their
// successor maps by it, so a step of a walk is one hash lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "corrax/src/matching.h"
#include "corrax/src/segment.h"

namespace corrax {

// Segments from the top node (first) to the node itself (last), as a reader builds them.
using Chain = absl::InlinedVector<const CXSegment*, 2>;
// A chain's segments, wherever they are kept.
using Segments = std::span<const CXSegment* const>;

// The chain a path keeps. Facts of the taxonomy language have two-segment chains, and those
// live inline; a longer chain (a path below a given chain, a grammar with nested var-range
// nodes) is kept once in a process-wide store that only grows. So a path is plain bytes: the
// path lists that every step copies, moves and drops cost a memcpy and nothing to free.
// The store is shared by every thread, under a lock; the taxonomy language never reaches it.
class PathChain {
 public:
  explicit PathChain(Segments chain) : size_(static_cast<std::uint32_t>(chain.size())), near_{} {
    if (chain.size() <= inline_size) {
      for (std::size_t i = 0; i < chain.size(); ++i) near_[i] = chain[i];
    } else {
      far_ = kept(chain);
    }
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const CXSegment* const* data() const { return size_ <= inline_size ? near_ : far_; }
  const CXSegment* const* begin() const { return data(); }
  const CXSegment* const* end() const { return data() + size_; }
  const CXSegment* operator[](std::size_t i) const { return data()[i]; }
  const CXSegment* front() const { return data()[0]; }
  const CXSegment* back() const { return data()[size_ - 1]; }
  operator Segments() const { return {data(), size_}; }  // implicit: reads as its segments

  // The same segment records in the same order.
  friend bool operator==(const PathChain& a, const PathChain& b);

 private:
  static constexpr std::size_t inline_size = 2;
  // The stored copy of a long chain.
  static const CXSegment* const* kept(Segments chain);

  std::uint32_t size_;
  union {
    const CXSegment* near_[inline_size];
    const CXSegment* const* far_;  // in the store
  };
};

struct CXPath {
  // Builds the path over `chain`. A chain must not be empty ("no empty paths").
  explicit CXPath(Segments chain);
  // Builds the path over `chain` whose identity is already known.
  // REQUIRES: known_identity == path_identity(chain).
  CXPath(Segments chain, std::uint64_t known_identity)
      : value(chain.back()), segments(chain), identity(known_identity) {}

  const CXSegment* value;  // the last segment
  PathChain segments;
  std::uint64_t identity;
};
static_assert(std::is_trivially_copyable_v<CXPath> && sizeof(CXPath) == 40,
              "paths are copied by the handful at every step and kept by rule-tree nodes");

// The identity a path over `chain` has.
std::uint64_t path_identity(Segments chain);

// A fact as its paths, in depth-first, left-to-right order of its parse tree.
using CXPaths = absl::InlinedVector<CXPath, 5>;

// True when `path` has at least `length` segments and they equal, by value, the first
// `length` segments of `chain`: the path lies at or below the node that chain prefix leads to.
bool begins_with(const CXPath& path, Segments chain, std::size_t length);

// The replacement for `segment`, or nullptr when the matching leaves it alone (unbound, or
// bound to a segment equal to itself).
inline const CXSegment* replacement(const CXSegment& segment, const Matching& matching) {
  const CXSegment* value = matching.find(segment);
  if (value == nullptr || same_segment(value, &segment)) return nullptr;
  return value;
}

// The path with its first replaced segment swapped for the replacement, cut right after it.
// A segment is replaced when the matching binds it to a different segment.
CXPath substitute(const CXPath& path, const Matching& matching);

// Rebuilds the text of a fact with every replaced variable written as its value's text and
// every run of white space kept. Writes into `out` (cleared first) so callers reuse a buffer.
void substitute_paths_to_string(const CXPaths& paths, const Matching& matching, std::string& out);
std::string substitute_paths_to_string(const CXPaths& paths, const Matching& matching);
// The text of a fact read as `paths`: its leaves' texts in order, what substituting nothing
// rebuilds. Writes into `out` (cleared first).
void leaf_text(const CXPaths& paths, std::string& out);

// The path list with every replaced segment swapped; paths inside a replaced sub-tree and
// non-leaf paths that were not replaced are dropped.
CXPaths substitute_paths_owning(const CXPaths& paths, const Matching& matching);
// True when a leaf of the fact read as `paths` is a variable.
bool holds_variable(const CXPaths& paths);

}  // namespace corrax
