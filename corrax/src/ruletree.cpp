// The rule set's tree: storing rule references under their antecedents, the climb of a fact,
// and the sharing of varmaps and rule heads.
#include "corrax/src/ruletree.h"

#include <algorithm>
#include <utility>

namespace corrax {
namespace {

// Paths that take part in the tree: leaves that carry content.
bool is_relevant(const CXPath& path) { return path.value->is_leaf && !path.value->is_empty; }

// How many paths from `paths[j]` on a variable at depth `length` of `paths[j]` consumes: the
// paths of the fact's sub-tree at that position, and the empty or inner paths among and
// right after them. A later path that ends at that depth is a node of its own, a sibling
// however equal its value, and ends the sub-tree. REQUIRES: length <= paths[j]'s length.
std::size_t skip_count(std::span<const CXPath> paths, std::size_t j, std::size_t length) {
  const PathChain& prefix = paths[j].segments;
  std::size_t k = 1;  // paths[j] itself lies below its own prefix
  for (std::size_t i = j + 1; i < paths.size(); ++i, ++k) {
    const CXPath& path = paths[i];
    // siblings mostly differ at the variable's depth: that segment is compared first
    const bool below = path.segments.size() >= length &&
                       same_segment(prefix[length - 1], path.segments[length - 1]) &&
                       begins_with(path, prefix, length - 1);
    if (below && path.segments.size() == length) break;
    if (!is_relevant(path)) continue;
    if (!below) break;
  }
  return k;
}

// The bindings of the variables met on one walk of the climb, in the order met; a hit gets
// them as its matching.
using Bindings = absl::InlinedVector<Matching::Entry, 4>;

const CXSegment* bound_value(const Bindings& bindings, const CXSegment& var) {
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (same_segment(it->first, &var)) return it->second;
  }
  return nullptr;
}

void climb(const RSNode& node, std::span<const CXPath> paths, RuleHits& results,
           Bindings& bindings);

// The climb through the unbound-variable successor `next`: its variable binds the fact's
// segment at the variable's depth.
void climb_unbound(const RSNode& next, std::span<const CXPath> paths, std::size_t j,
                   RuleHits& results, Bindings& bindings) {
  const CXPath& fact_path = paths[j];
  const std::size_t length = next.path.segments.size();
  if (length > fact_path.segments.size()) return;
  bindings.emplace_back(next.path.value, fact_path.segments[length - 1]);
  climb(next, paths.subspan(j + skip_count(paths, j, length)), results, bindings);
  bindings.pop_back();
}

// The climb below `node` with the fact's remaining `paths`, appending to `results`: the
// constant successor's hits first, then the bound variable's, then the unbound variable's,
// then the node's own.
void climb(const RSNode& node, std::span<const CXPath> paths, RuleHits& results,
           Bindings& bindings) {
  std::size_t j = 0;
  while (j < paths.size() && !is_relevant(paths[j])) ++j;
  if (j < paths.size()) {
    const CXPath& fact_path = paths[j];
    if (const RSNode* next = node.get_child(fact_path)) {
      climb(*next, paths.subspan(j + 1), results, bindings);
    }
    // every variable seen before whose binding is the fact's segment at its depth: two of them
    // may be bound to the same value, and each leads to rules of its own
    if (!node.vchildren.empty()) {
      for (const auto& [identity, next] : node.vchildren) {
        const CXPath& var_path = next->path;
        const std::size_t length = var_path.segments.size();
        if (length > fact_path.segments.size()) continue;
        const CXSegment* bound = bound_value(bindings, *var_path.value);
        if (bound == nullptr || !same_segment(bound, fact_path.segments[length - 1])) continue;
        climb(*next, paths.subspan(j + skip_count(paths, j, length)), results, bindings);
      }
    }
    if (node.uvar_child.node != nullptr) {
      climb_unbound(*node.uvar_child.node, paths, j, results, bindings);
      for (const RSNode* older : node.uvar_child.displaced) {
        climb_unbound(*older, paths, j, results, bindings);
      }
    }
  }
  if (node.end()) {
    // bound one after the other, as the walk met them
    Matching matching;
    matching.reserve(bindings.size());
    for (const auto& [var, value] : bindings) matching.insert(*var, *value);
    results.push_back({&node.rules, std::move(matching)});
  }
}

}  // namespace

// ---- rule references

SharedMatching::SharedMatching() {
  static const Matching none;
  matching_ = &none;
}

RuleRef RuleList::Cell::ref() const {
  return {CXRule(head->body, head->current, head->fact_absent, matched), head->varmap};
}

// ---- nodes

void RuleList::append(Cell* cell) {
  if (tail_ == nullptr) {
    cell->next = cell;
  } else {
    cell->next = tail_->next;
    tail_->next = cell;
  }
  tail_ = cell;
}

RSNode* UVarChild::find(std::uint64_t identity) const {
  if (node != nullptr && node->path.identity == identity) return node;
  for (RSNode* older : displaced) {
    if (older->path.identity == identity) return older;
  }
  return nullptr;
}

void UVarChild::occupy(RSNode* next, Pool<DisplacedNodes::Nodes>& lists) {
  if (node != nullptr) {
    if (displaced.nodes_ == nullptr) displaced.nodes_ = lists.make();
    displaced.nodes_->push_back(node);
  }
  node = next;
}

const RSMap::Table& RSMap::table() const {
  static const Table none;
  return table_ == nullptr ? none : *table_;
}

void RSMap::reserve(std::size_t room, Pool<Table>& tables) {
  if (room == 0) return;
  if (table_ == nullptr) table_ = tables.make();
  table_->reserve(room);
}

void RSMap::emplace(std::uint64_t identity, RSNode* node, Pool<Table>& tables) {
  if (table_ == nullptr) table_ = tables.make();
  table_->emplace(identity, node);
}

// ---- RuleSet

RuleSet::RuleSet(CXPath root_path) : root(std::move(root_path)) {
  root.vchildren.reserve(3, tables_);
  root.children.reserve(3, tables_);
}

RSNode* RuleSet::new_node(CXPath path, std::size_t depth) {
  RSNode* node = nodes_.make(std::move(path));
  const std::size_t room = 3 / depth;
  node->vchildren.reserve(room, tables_);
  node->children.reserve(room, tables_);
  return node;
}

void RuleSet::follow_and_create_paths(CXPaths&& paths, RuleRef ref, std::size_t depth) {
  absl::InlinedVector<const CXSegment*, 4> seen;  // variables met on the walk
  RSNode* node = &root;
  std::size_t i = 0;
  // walk down while the nodes exist
  for (; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    if (!is_relevant(path)) continue;
    ++depth;
    RSNode* next;
    if (path.value->is_var) {
      next = node->get_vchild_o(path);
      if (next == nullptr) {
        next = node->uvar_child.find(path.identity);
        if (next != nullptr) seen.push_back(path.value);
      }
    } else {
      next = node->get_child(path);
    }
    if (next == nullptr) break;
    node = next;
  }
  // create the rest; the path not found is counted again
  for (; i < paths.size(); ++i) {
    if (!is_relevant(paths[i])) continue;
    ++depth;
    const CXSegment* last = paths[i].value;
    RSNode* created = new_node(std::move(paths[i]), depth);
    if (!last->is_var) {
      node->children.emplace(created->path.identity, created, tables_);
    } else if (std::any_of(seen.begin(), seen.end(),
                           [last](const CXSegment* s) { return same_segment(s, last); })) {
      node->vchildren.emplace(created->path.identity, created, tables_);
    } else {
      seen.push_back(last);
      node->uvar_child.occupy(created, displaced_);
    }
    node = created;
  }
  const RuleHead* head = head_of(ref);
  node->rules.append(rule_cells_.make(RuleList::Cell{std::move(ref.rule.matched), head}));
}

SharedMatching RuleSet::share(Matching varmap) {
  // rules told one after the other are mostly named alike
  if (last_shared_ != nullptr && SameBindings{}(last_shared_, &varmap)) {
    return SharedMatching(last_shared_);
  }
  last_shared_ = &*share_new(std::move(varmap));
  return SharedMatching(last_shared_);
}

SharedMatching RuleSet::share_new(Matching varmap) {
  const auto it = varmap_index_.find(&varmap);
  if (it != varmap_index_.end()) return SharedMatching(*it);
  const Matching* kept = varmaps_.make(std::move(varmap));
  varmap_index_.insert(kept);
  return SharedMatching(kept);
}

const RuleHead* RuleSet::head_of(const RuleRef& ref) {
  const RuleHead wanted{ref.rule.body_, ref.rule.current_, ref.rule.fact_absent_, ref.varmap};
  // a rule's references are mostly stored one after the other
  if (last_head_ != nullptr && SameHead{}(last_head_, &wanted)) return last_head_;
  const auto it = head_index_.find(&wanted);
  if (it != head_index_.end()) return last_head_ = *it;
  last_head_ = heads_.make(wanted);
  head_index_.insert(last_head_);
  return last_head_;
}

std::size_t RuleSet::SameHead::operator()(const RuleHead* h) const {
  // the addresses tell heads apart; one multiplication spreads them over the bits
  const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const std::uint64_t key = address(h->body) ^ (address(&*h->varmap) << 1) ^
                            (std::uint64_t{h->current} << 1 | (h->fact_absent ? 1 : 0));
  return static_cast<std::size_t>(key * 0x9e3779b97f4a7c15);
}

bool RuleSet::SameHead::operator()(const RuleHead* a, const RuleHead* b) const {
  return a->body == b->body && a->current == b->current && a->fact_absent == b->fact_absent &&
         &*a->varmap == &*b->varmap;
}

std::size_t RuleSet::SameBindings::operator()(const Matching* m) const {
  // a sum of the bindings' hashes does not depend on their order
  std::size_t h = m->size();
  for (const auto& [key, value] : *m) h += absl::HashOf(key, value);
  return h;
}

bool RuleSet::SameBindings::operator()(const Matching* a, const Matching* b) const {
  if (a->size() != b->size()) return false;
  return std::all_of(a->begin(), a->end(), [b](const Matching::Entry& e) {
    return std::find(b->begin(), b->end(), e) != b->end();
  });
}

RuleHits RuleSet::query_paths(const CXPaths& paths) const {
  RuleHits results;
  query_paths(paths, results);
  return results;
}

void RuleSet::query_paths(const CXPaths& paths, RuleHits& results) const {
  Bindings bindings;
  climb(root, std::span<const CXPath>(paths.data(), paths.size()), results, bindings);
}

}  // namespace corrax
