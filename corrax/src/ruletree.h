// The rule set keeps every rule that waits for a fact, in a discrimination tree over the
// paths of the antecedent it waits for; a fact climbs the tree once and finds every waiting
// rule whose antecedent it matches, with the bindings of that antecedent's variables.
// Antecedents are stored with canonical variables ("<X1>", "<X2>", ... in order of first
// appearance), so antecedents that differ only in variable names share their nodes.
//
// From a node, a constant path leads through `children`, a variable met for the first time on
// the walk through the unbound-variable slot, and a variable met before through `vchildren`.
// Invariants: nodes other than the root live in the set's arena and never move or die while
// the set lives; maps and slots hold plain pointers to them; the tree, each node's rule list
// and its `end` flag only grow.
//
// The slot of a node holds one successor. With canonical variables every antecedent that
// reaches a node introduces the same variable path there, so the slot is never contested in
// the taxonomy language. For grammars where it can be (a new variable at positions with
// different chains), a node created for a different variable path takes the slot and the
// node it displaces moves to `uvar_child.displaced`; insertion and the climb try the
// displaced nodes after the slot's, so rules below them stay reachable. On the common path
// this costs one empty-vector test.
//
// A variable binds the whole sub-tree of the fact at its depth and steps over that sub-tree's
// paths. Paths are compared by value, so a later path that ends exactly at the variable's
// depth with an equal chain is taken for a sibling node of equal value, not for part of the
// sub-tree (each node has one path ending at it); a variable path deeper than the fact path
// it meets cannot match it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "corrax/src/hash.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"

namespace corrax {

// One antecedent of a rule. The texts are views into the knowledge base's caches.
struct Antecedents {
  std::optional<std::string_view> fact;  // absent once read into paths and indexed
  std::string_view transforms;           // empty when the antecedent has none
  std::string_view conditions;           // empty when the antecedent has none
};

// The antecedents still to match, taken from the front in text order. A rule has a few at
// most and a stored rule usually none, so this is a vector, free while empty, rather than a
// deque, which allocates even when empty; taking the front moves the rest up.
class AntecedentQueue {
 public:
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const Antecedents& front() const { return items_.front(); }
  void push_back(Antecedents antecedents) { items_.push_back(antecedents); }
  // REQUIRES: not empty.
  Antecedents pop_front();
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<Antecedents> items_;
};

// The consequent texts of a rule, in text order. Almost every rule has one, so it lives
// inline; appending is out of line, which also keeps GCC's sanitizer builds from a false
// "may be used uninitialized" on the inline storage.
class Consequents {
 public:
  void push_back(std::string_view text);
  bool empty() const { return texts_.empty(); }
  std::size_t size() const { return texts_.size(); }
  std::string_view operator[](std::size_t i) const { return texts_[i]; }
  auto begin() const { return texts_.begin(); }
  auto end() const { return texts_.end(); }

 private:
  absl::InlinedVector<std::string_view, 1> texts_;
};

struct CXRule {
  Antecedents antecedents;           // the one the rule waits for
  AntecedentQueue more_antecedents;  // still to match, in text order
  Consequents consequents;
  Matching matched;                        // bindings of the matched antecedents
  std::optional<std::string_view> output;  // the output section, if any
};

// Appends the rendering of a rule written after "ADDING RULE " in the trace log.
void append_display_form(std::string& out, const CXRule& rule);
std::string display_form(const CXRule& rule);

// A rule stored in the tree: the rule (its antecedents.fact absent) and the map from each
// canonical variable of the indexed antecedent back to the rule's own variable.
struct RuleRef {
  CXRule rule;
  Matching varmap;
};

struct RSNode;

// The successor reached by a variable that occurs for the first time on the way.
struct UVarChild {
  RSNode* node = nullptr;
  std::vector<RSNode*> displaced;  // earlier holders of the slot, oldest first

  // The holder (current or displaced) whose path has `identity`, or nullptr.
  RSNode* find(std::uint64_t identity) const;
  // Makes `next` the holder; a previous holder is displaced, not dropped.
  void occupy(RSNode* next);
};

using RSMap = absl::flat_hash_map<std::uint64_t, RSNode*, IdentityHash>;

struct RSNode {
  // A node reached by `path`; both maps get room for 3 / depth entries. REQUIRES: depth > 0.
  RSNode(CXPath node_path, std::size_t depth);

  CXPath path;  // leads here from the parent; lives in the node's arena cell
  UVarChild uvar_child;
  RSMap vchildren;  // bound variables, keyed by the variable's path
  RSMap children;   // constant paths
  std::vector<RuleRef> rules;
  bool end = false;  // at least one antecedent ends here

  // The successor in `vchildren` for `var_path`, or nullptr.
  RSNode* get_vchild_o(const CXPath& var_path) const { return find(vchildren, var_path); }
  // The successor in `children` for `const_path`, or nullptr.
  RSNode* get_child(const CXPath& const_path) const { return find(children, const_path); }

 private:
  static RSNode* find(const RSMap& map, const CXPath& key) {
    const auto it = map.find(key.identity);
    return it == map.end() ? nullptr : it->second;
  }
};

// One end node a fact reached: its rules and the canonical variables bound on the way.
struct RuleHit {
  const std::vector<RuleRef>* rules;
  Matching matching;
};
using RuleHits = std::vector<RuleHit>;

class RuleSet {
 public:
  // An empty tree whose root, of depth 1, is reached by `root_path` (the lexicon's empty path).
  explicit RuleSet(CXPath root_path);
  RuleSet(const RuleSet&) = delete;
  RuleSet& operator=(const RuleSet&) = delete;
  RuleSet(RuleSet&&) = default;
  RuleSet& operator=(RuleSet&&) = default;

  // Stores `ref` at the node `paths` lead to, creating missing nodes. Consumes both.
  // REQUIRES: paths of an antecedent with canonical variables; depth 1 (the root's).
  void follow_and_create_paths(CXPaths paths, RuleRef ref, std::size_t depth);

  // Every end node the fact reaches, with the canonical bindings there: below each node the
  // constant successor's hits first, then the bound variable's, then the unbound variable's,
  // then the node's own.
  RuleHits query_paths(const CXPaths& paths) const;

  // The climb below `node` with the fact's remaining `paths`, appending to `results`.
  static void climb(const RSNode& node, std::span<const CXPath> paths, RuleHits& results,
                    const Matching& matching);

  // Nodes below the root.
  std::size_t node_count() const { return nodes_.size(); }

  RSNode root;

 private:
  std::deque<RSNode> nodes_;  // deque never relocates elements
};

}  // namespace corrax
