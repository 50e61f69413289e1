// The rule set keeps every rule that waits for a fact, in a discrimination tree over the
// paths of the antecedent it waits for; a fact climbs the tree once and finds every waiting
// rule whose antecedent it matches, with the bindings of that antecedent's variables.
// Antecedents are stored with canonical variables ("<X1>", "<X2>", ... in order of first
// appearance), so antecedents that differ only in variable names share their nodes.
//
// The nodes and their invariants are in ruletree_internal.h; callers see the set, its
// references and its hits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/rule.h"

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
class RSMap;
class ReaderCore;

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
  // REQUIRES: paths of an antecedent with canonical variables; the varmap of `ref` shared by
  // this set (or the empty one).
  void follow_and_create_paths(CXPaths&& paths, RuleRef ref);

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

  // The tree's nodes, for looking at its shape (ruletree_internal.h describes them): the
  // root, and for a node of this set its references, its successors through variables met
  // before on the way (bound variables, keyed by the variable's path) and the earlier holders
  // of its unbound-variable slot, oldest first.
  const RSNode& root() const;
  RuleRefs rules_at(const RSNode& node) const;
  const RSMap& vchildren(const RSNode& node) const;
  std::span<RSNode* const> displaced(const RSNode& node) const;

  // Nodes below the root.
  std::size_t node_count() const;

 private:
  class Tree;
  // the nodes, their tables and the references' store, in a heap cell of their own so that
  // the set moves by a pointer and nothing refers to a moved root
  std::unique_ptr<Tree> tree_;
};

}  // namespace corrax
