// The rule set keeps every rule that waits for a fact, in a discrimination tree over the
// paths of the antecedent it waits for; a fact climbs the tree once and finds every waiting
// rule whose antecedent it matches, with the bindings of that antecedent's variables.
// Antecedents are stored with canonical variables ("<X1>", "<X2>", ... in order of first
// appearance), so antecedents that differ only in variable names share their nodes.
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "corrax/src/canonical.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/rule.h"
#include "corrax/src/util/arena.h"
#include "corrax/src/util/hugepage.h"

namespace corrax {

// A matching that a rule set keeps once for every rule reference with an equal one. Varmaps
// are few (one per way of naming the variables of an indexed antecedent) and references are
// many (one per stored rule), so a reference holds its varmap as this one-word handle.
class SharedMatching {
 public:
  // The empty matching.
  SharedMatching();

  const Matching& operator*() const { return *matching_; }
  const Matching* operator->() const { return matching_; }
  operator const Matching&() const { return *matching_; }  // implicit: reads as the matching

 private:
  friend class RuleStore;
  explicit SharedMatching(const Matching* kept) : matching_(kept) {}

  const Matching* matching_;
};

// A rule stored in the tree: the rule (its antecedents.fact absent) and the map from each
// canonical variable of the indexed antecedent back to the rule's own variable.
struct RuleRef {
  CXRule rule;
  SharedMatching varmap;
};

class RuleStore;

// The rule references stored at a node, as a handle into its rule set's store: the last of
// the node's cells, which form a ring, or none. A cell keeps only what a reference does not
// share with others of its rule at its antecedent: the values it binds.
class RuleList {
 public:
  bool empty() const { return tail_ == 0; }

 private:
  friend class RuleStore;
  friend class RuleRefs;
  std::uint32_t tail_ = 0;  // 0: no cell
};

// The rule references of one node, read from the rule set in insertion order; each is
// rebuilt as it is read. Valid while the set lives and stores nothing more.
class RuleRefs {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = RuleRef;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = RuleRef;

    Iterator() = default;
    RuleRef operator*() const;
    // The rule of the reference here with `bindings`, a climb's canonical bindings, bound in
    // its own variables through the reference's varmap, as add_real_bindings binds them: the
    // rule a match at this node goes on with. Rebuilt once, where `**this` and a binding
    // after it would rebuild the reference first.
    CXRule bound(std::span<const Matching::Entry> bindings) const;
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.cell_ == b.cell_; }

   private:
    friend class RuleRefs;
    Iterator(const RuleStore* store, std::uint32_t cell, std::uint32_t last)
        : store_(store), cell_(cell), last_(last) {}

    const RuleStore* store_ = nullptr;
    std::uint32_t cell_ = 0;  // 0: past the end
    std::uint32_t last_ = 0;
  };

  RuleRefs() = default;
  RuleRefs(const RuleStore& store, RuleList list) : store_(&store), tail_(list.tail_) {}

  Iterator begin() const;
  Iterator end() const { return {}; }
  bool empty() const { return tail_ == 0; }
  std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }
  // REQUIRES: not empty.
  RuleRef front() const { return *begin(); }

  // The same node's references in the same set.
  friend bool operator==(const RuleRefs& a, const RuleRefs& b) = default;

 private:
  const RuleStore* store_ = nullptr;
  std::uint32_t tail_ = 0;
};

struct RSNode;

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

// The canonical variables a climb bound on the way to a node, each with its fact segment, in
// the order bound: "<X1>" first, then "<X2>", and so on.
using HitBindings = absl::InlinedVector<Matching::Entry, 4>;

// One end node a fact reached: its rules and the canonical variables bound on the way.
struct RuleHit {
  RuleRefs rules;
  HitBindings bindings;
};
using RuleHits = std::vector<RuleHit>;

class RuleSet {
 public:
  // An empty tree whose root, of depth 1, is reached by `root_path` (the lexicon's empty path).
  explicit RuleSet(const CXPath& root_path);
  RuleSet(const RuleSet&) = delete;
  RuleSet& operator=(const RuleSet&) = delete;
  RuleSet(RuleSet&&) noexcept;
  RuleSet& operator=(RuleSet&&) noexcept;
  ~RuleSet();

  // Stores a reference to `rule` under `paths`, the paths of its current antecedent in the
  // rule's own variables (consumed), renamed to the canonical ones (made by `reader`); the
  // reference keeps the map back. REQUIRES: the rule's antecedent fact absent; the same
  // reader, of the lexicon that made the root path, at every call.
  void index_rule(CXPaths&& paths, const CXRule& rule, ReaderCore& reader);

  // Stores `ref` at the node `paths` lead to, creating missing nodes. Consumes both.
  // REQUIRES: paths of an antecedent with canonical variables; depth 1 (the root's); the
  // varmap of `ref` shared by this set (or the empty one).
  void follow_and_create_paths(CXPaths&& paths, RuleRef ref, std::size_t depth);

  // The set's one copy of `varmap`, kept from now on if it has none yet: the varmap of a
  // rule reference to store. Matchings with the same bindings to the same segment records
  // share their copy.
  SharedMatching share(const Matching& varmap);

  // Called for each end node a climb reaches, with the node's references and the canonical
  // bindings on the way there, which live only as long as the call.
  using HitVisitor =
      absl::FunctionRef<void(RuleRefs rules, std::span<const Matching::Entry> bindings)>;

  // Every end node the fact reaches, with the canonical bindings there: below each node the
  // constant successor's hits first, then the bound variables', then the unbound variable's,
  // then the node's own.
  RuleHits query_paths(const CXPaths& paths) const;
  // The same hits, in the same order, handed to `visit` as they are found. `visit` must not
  // change this set.
  void query_paths(const CXPaths& paths, HitVisitor visit) const;

  // The references stored at `node`, a node of this set.
  RuleRefs rules_at(const RSNode& node) const { return RuleRefs(*store_, node.rules); }
  // The successors of `node`, a node of this set, for variables met before on the way
  // (bound variables), keyed by the variable's path.
  const RSMap& vchildren(const RSNode& node) const;
  // The earlier holders of the unbound-variable slot of `node`, a node of this set, oldest
  // first.
  std::span<RSNode* const> displaced(const RSNode& node) const;

  // Nodes below the root.
  std::size_t node_count() const { return nodes_.size(); }

  RSNode root;

 private:
  // The node `paths` lead to from the root, entered at `depth`, made with the nodes missing.
  RSNode& follow_and_create(const CXPaths& paths, std::size_t depth);

  // The antecedents indexed lately, each by the identities of its relevant paths before
  // renaming, with the node they lead to and the set's varmap of their renaming: partial
  // rules index a few antecedents over and over, and each is renamed and walked once. Only
  // antecedents whose renaming swaps last segments are kept (every path a leaf, no variable
  // above one), whose renamed paths follow from the identities.
  static constexpr std::size_t recent_length = 4;  // relevant paths at most
  struct RecentKey {
    std::array<std::uint64_t, recent_length> identities{};
    std::size_t size = 0;  // 0: no key

    friend bool operator==(const RecentKey& a, const RecentKey& b) = default;
  };
  struct Recent {
    RecentKey key;
    RSNode* end = nullptr;
    SharedMatching varmap;
  };
  // The key of `paths`, or none when they have another shape or more relevant paths.
  static RecentKey recent_key(const CXPaths& paths);
  // Where an antecedent with `key` is kept.
  Recent& recent_slot(const RecentKey& key);
  // The renamings of the antecedents kept lately, with the set's varmap of each: an
  // antecedent new to `recent_` mostly has the variables of one before it (each iteration of
  // the benchmark brings new relations, not new variables).
  struct KnownRenaming {
    LeafRenaming renaming;
    SharedMatching varmap;
  };
  // Renames `paths`, an antecedent `recent_` keeps, and returns the set's varmap of it.
  SharedMatching rename_kept(CXPaths& paths, ReaderCore& reader);

  // A new node reached by `path`, at `depth`: its constant successors get room for 3 / depth
  // entries.
  // REQUIRES: depth > 0.
  RSNode* new_node(const CXPath& path, std::size_t depth);

  // The holder of `node`'s slot (current or displaced) whose path has `identity`, or nullptr.
  RSNode* slot_holder(const RSNode& node, std::uint64_t identity) const;
  // Makes `next` the holder of `node`'s slot; a previous holder is displaced, not dropped.
  void occupy(RSNode& node, RSNode* next);

  // What few nodes have: successors through bound variables (only antecedents that repeat a
  // variable make them) and displaced holders of the slot (only grammars where a new variable
  // can stand at positions with different chains make them).
  struct RareSuccessors {
    RSMap vchildren;
    std::vector<RSNode*> displaced;
  };
  // The rare successors of `node`, made now if it has none.
  RareSuccessors& rare_of(RSNode& node);
  // Keys the rare successors of `from`'s root, which this set's root was moved from, by it.
  void follow_root(const RuleSet& from);

  Pool<RSNode> nodes_;
  Pool<RSMap::Table> tables_;
  absl::flat_hash_map<const RSNode*, RareSuccessors> rare_;
  // the references' cells and what they share; in a cell of its own, so that the views of
  // its lists need no update when the set moves
  std::unique_ptr<RuleStore> store_;
  static constexpr std::size_t recent_slots = 256;
  std::array<Recent, recent_slots> recent_;
  static constexpr std::size_t renaming_slots = 8;
  std::array<KnownRenaming, renaming_slots> renamings_;
};

}  // namespace corrax
