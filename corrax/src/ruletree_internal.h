// The nodes of the rule set's tree (ruletree.h), for the set itself and for tests that look
// at the tree's shape.
//
// From a node, a constant path leads through `children`, a variable met for the first time on
// the walk through the unbound-variable slot, and a variable met before through `vchildren`.
// Invariants: nodes other than the root live in the set's pool and never move or die while
// the set lives; maps and slots hold plain pointers to them; the tree, each node's rule list
// and so its `end` only grow. Everything a node owns beyond its path (map tables, displaced
// lists) lives in the set's pools too, and its rule references in the set's store, so a node
// is a fixed, small record and an empty map or list costs a word or half of one.
//
// The slot of a node holds one successor. With canonical variables every antecedent that
// reaches a node introduces the same variable path there, so the slot is never contested in
// the taxonomy language. For grammars where it can be (a new variable at positions with
// different chains), a node created for a different variable path takes the slot and the
// node it displaces moves to `uvar_child.displaced`; insertion and the climb try the
// displaced nodes after the slot's, so rules below them stay reachable. On the common path
// this costs one null-pointer test.
//
// A variable binds the whole sub-tree of the fact at its depth and steps over that sub-tree's
// paths. Paths are compared by value, so a later path that ends exactly at the variable's
// depth with an equal chain is taken for a sibling node of equal value, not for part of the
// sub-tree (each node has one path ending at it); a variable path deeper than the fact path
// it meets cannot match it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corrax/src/path.h"
#include "corrax/src/ruletree.h"
#include "corrax/src/util/arena.h"
#include "corrax/src/util/hugepage.h"

namespace corrax {

// The successor reached by a variable that occurs for the first time on the way.
struct UVarChild {
  RSNode* node = nullptr;
};

// The successors of a node by path identity. Most nodes have none, so an empty map is a null
// pointer; the table of a map that has entries, or room reserved for them, lives in the rule
// set's pool. A successor is found by the identity it keeps itself, so the table holds only
// the pointers.
class RSMap {
 public:
  // Hashes and compares successors by their identity, or an identity looked for.
  struct ByIdentity {
    using is_transparent = void;
    std::size_t operator()(const RSNode* node) const;
    std::size_t operator()(std::uint64_t identity) const {
      return static_cast<std::size_t>(identity);
    }
    bool operator()(const RSNode* a, const RSNode* b) const;
    bool operator()(const RSNode* a, std::uint64_t identity) const;
    bool operator()(std::uint64_t identity, const RSNode* b) const { return (*this)(b, identity); }
  };
  using Table = HugeHashSet<RSNode*, ByIdentity, ByIdentity>;

  // The successor under `identity`, or nullptr. A step of every walk of the tree: inlined
  // into each, as the compiler would not always do in the large loop that calls them.
  [[gnu::always_inline]] RSNode* find(std::uint64_t identity) const {
    if (table_ == nullptr) return nullptr;
    const auto it = table_->find(identity);
    return it == table_->end() ? nullptr : *it;
  }
  bool empty() const { return size() == 0; }
  std::size_t size() const { return table_ == nullptr ? 0 : table_->size(); }
  Table::const_iterator begin() const { return table().begin(); }
  Table::const_iterator end() const { return table().end(); }

  // Makes room for `room` entries (none: nothing is allocated).
  void reserve(std::size_t room, Pool<Table>& tables);
  // Adds `node` unless a successor with its identity is there.
  void emplace(RSNode* node, Pool<Table>& tables);

 private:
  const Table& table() const;

  Table* table_ = nullptr;
};

// A node keeps of the path that leads to it from its parent what walks read: its identity
// (the key its parent's map or slot finds it by), its last segment (the variable a variable's
// node binds) and its length (the depth in the fact at which that variable binds).
struct RSNode {
  // A node reached by `path`, with empty maps and no rules.
  explicit RSNode(const CXPath& path)
      : identity(path.identity),
        value(path.value),
        length(static_cast<std::uint32_t>(path.segments.size()) & max_length) {}

  static constexpr std::uint32_t max_length = (std::uint32_t{1} << 31) - 1;

  std::uint64_t identity;
  const CXSegment* value;
  UVarChild uvar_child;
  RSMap children;  // constant paths
  RuleList rules;
  std::uint32_t length : 31;
  // The node has successors through variables met before, or its slot had other holders
  // before its node: the rule set keeps those apart, as few nodes have any.
  std::uint32_t rare : 1 = 0;

  // At least one antecedent ends here: the node has rules (and never loses them).
  bool end() const { return !rules.empty(); }

  // The successor in `children` for `const_path`, or nullptr.
  RSNode* get_child(const CXPath& const_path) const { return children.find(const_path.identity); }
};

inline std::size_t RSMap::ByIdentity::operator()(const RSNode* node) const {
  return static_cast<std::size_t>(node->identity);
}
inline bool RSMap::ByIdentity::operator()(const RSNode* a, const RSNode* b) const {
  return a->identity == b->identity;
}
inline bool RSMap::ByIdentity::operator()(const RSNode* a, std::uint64_t identity) const {
  return a->identity == identity;
}

}  // namespace corrax
