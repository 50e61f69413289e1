// The fact set's indexes for questions that leave a var-range position open and bind what
// follows it: "<Y> IS1 w", "<Y> IS1 <W>". Without one, such a question walks on below every
// value stored at the open position; with one, it walks on below only the values the bound
// steps after it continue, so it costs about its answers.
//
// An index belongs to a shape: a node whose var-range map is large (a table), the first bound
// step after the open position (the relation, in a taxonomy fact) and the number of bound
// steps. For each key (the identities of those steps, combined in order) it keeps the
// positions, in the node's var-range map, of the entries below which the walk of those steps
// exists: a superset of the entries that lead to an answer, so the
// question walks each one as it would have without the index, in map order, and finds the
// same answers in the same order. Positions are added in the order facts come, and sorted
// when a question next reads them.
//
// A shape is indexed only once scans of it have visited as many entries as the tree has
// nodes: by then they have cost what building the index costs, and a shape asked once or
// twice never pays for one. The knowledge base's own workload asks no such question, and then
// nothing here costs memory or time.
//
// Invariant: a built index lists, for each key, every position whose entry continues the key
// (and possibly more, when keys of different steps collide), each once when sorted. It holds
// while facts are only added through leaf paths; a fact set drops every index when a unique
// position loses its values, and indexes nothing once it stores a non-leaf var-range path,
// whose pending links this index does not follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "absl/container/node_hash_map.h"
#include "corrax/src/path.h"

namespace corrax {

struct FSNode;

// The key of bound steps: `key` (0 before the first) followed by the step `identity`. A
// multiplication by an odd constant is one to one, so steps with the same beginning and
// different identities never share a key.
inline std::uint64_t step_key(std::uint64_t key, std::uint64_t identity) {
  return (key + identity) * 0x9e3779b97f4a7c15;
}

class FactIndex {
 public:
  // Positions in a node's var-range map; `sorted` of them, from the first, are in order and
  // unique.
  struct Candidates {
    absl::InlinedVector<std::uint32_t, 4> positions;
    std::uint32_t sorted = 0;
  };

  FactIndex() = default;
  FactIndex(const FactIndex&) = delete;
  FactIndex& operator=(const FactIndex&) = delete;
  FactIndex(FactIndex&&) = default;
  FactIndex& operator=(FactIndex&&) = default;

  // For a question with an open position at `node` (below `root`, the tree's root) followed
  // by `steps` bound steps, the first of identity `first`, whose key is `key`: the candidate
  // positions, in order, or nullptr when the question is to scan the node's var-range map.
  // Counts the scan, and builds the index of the shape once scans have visited `tree_size`
  // entries. REQUIRES: steps > 0; the node's var-range map is a table.
  const Candidates* candidates(const FSNode& root, const FSNode& node, std::uint64_t first,
                               std::uint32_t steps, std::uint64_t key, std::size_t tree_size);

  // Adds the fact `paths`, just stored below `root`, to every index it belongs to: those of
  // the shapes whose steps the insertion created, from path `created` on.
  // REQUIRES: every non-empty path of the fact is a leaf.
  void add(const FSNode& root, std::span<const CXPath> paths, std::size_t created);

  // Drops every index and every count of scans.
  void clear();

  // Shapes indexed.
  std::size_t size() const { return built_; }
  bool empty() const { return built_ == 0; }

 private:
  struct Shape {
    std::uint32_t steps;
    bool built = false;
    std::size_t scanned = 0;  // entries visited by scans, until built
    absl::flat_hash_map<std::uint64_t, Candidates> keys;
  };
  // The shapes of one node and first step, by their number of steps. Building one elsewhere,
  // while a question walks the candidates of these, must not move them: they live in a node
  // map, under the node (null for the root, which moves with its set) and the first step.
  using Shapes = absl::InlinedVector<Shape, 1>;
  using Place = std::pair<const FSNode*, std::uint64_t>;

  static Place place(const FSNode& root, const FSNode& node, std::uint64_t first) {
    return {&node == &root ? nullptr : &node, first};
  }
  // Lists every entry of `node`'s var-range map under each key of `shape.steps` steps, the
  // first of identity `first`, below it.
  static void build(const FSNode& node, std::uint64_t first, Shape& shape);
  // Lists `position` under every key of `left` more steps below `node`, after `key`.
  static void collect(const FSNode& node, std::uint32_t left, std::uint64_t key,
                      std::uint32_t position, Shape& shape);
  static void list(Candidates& candidates, std::uint32_t position);
  static void sort(Candidates& candidates);

  absl::node_hash_map<Place, Shapes> shapes_;
  std::size_t built_ = 0;
};

}  // namespace corrax
