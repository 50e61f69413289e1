// The fact set's tree: its maps, entry pool, insertion of facts and the searches of ask_fact.
#include "corrax/src/facttree.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

namespace corrax {
namespace {

// Room the first entry of a map of a node at `depth` gets: 3 / depth, at least one.
std::uint32_t first_room(std::uint32_t depth) { return std::max<std::uint32_t>(1, 3 / depth); }

// Where the node of the non-leaf var-range path `paths[at]` receives its link: the position
// of the first non-empty path outside the path's sub-tree that follows at least one path
// inside it, or past the end.
std::size_t link_position(std::span<const CXPath> paths, std::size_t at) {
  const PathChain& chain = paths[at].segments;
  bool inside = false;
  for (std::size_t i = at + 1; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    if (path.value->is_empty) continue;
    if (begins_with(path, chain, chain.size())) {
      inside = true;
    } else if (inside) {
      return i;
    }
  }
  return paths.size();
}

// The successor of `node` under `path`, in the map the path's last segment calls for.
const FSNode* successor(const FSNode& node, const CXPath& path) {
  const FSMap& map = path.value->in_var_range ? node.lchildren : node.children;
  return map.find(path.identity);
}

// The query walk. `emit(matching)` receives each answer and returns false to end the walk,
// which `stopped` then records. Returns the unique hit: whether a position whose segment is
// unique was passed on the way down, or (past an unbound variable) on the last walk below it.
// Positions that are looked up are followed in a loop; only an unbound variable, which
// branches, walks on recursively, binding its key in one copy of the matching per branch
// point and rebinding it for each value.
template <typename Emit>
bool walk(const FSNode* node, const CXPaths& paths, std::size_t i, const Matching& matching,
          Emit& emit, bool& stopped) {
  const CXPath* const path_at = paths.data();
  const std::size_t path_count = paths.size();
  bool unique_hit = false;
  for (;; ++i) {
    // white space and inner nodes take no part in a query
    while (i < path_count && (path_at[i].value->is_empty || !path_at[i].value->is_leaf)) ++i;
    if (i == path_count) {
      if (!emit(matching)) stopped = true;
      return unique_hit;
    }
    const CXPath& path = path_at[i];
    const CXSegment& last = *path.value;
    if (!last.is_var) {
      node = successor(*node, path);
      if (node == nullptr) return unique_hit;
      unique_hit |= last.unique;
    } else if (matching.contains(last)) {
      const CXPath bound = substitute(path, matching);
      node = successor(*node, bound);
      if (node == nullptr) return unique_hit;
      unique_hit |= bound.value->unique;
    } else {
      // an unbound variable takes every value stored at this var-range position
      bool below = false;
      Matching bound = matching;
      node->lchildren.for_each([&](const FSEntry& entry) {
        bound.insert(last, *entry.last);
        below = walk(entry.child, paths, i + 1, bound, emit, stopped) || entry.last->unique;
        return !stopped;
      });
      return unique_hit || below;
    }
  }
}

}  // namespace

// ---- FSEntryPool

std::size_t FSEntryPool::class_of(std::uint32_t room) {
  // the smallest capacity that holds `room`, by room
  static constexpr auto classes = [] {
    std::array<std::uint8_t, small_limit + 1> by_room{};
    std::uint8_t cls = 0;
    for (std::uint32_t r = 1; r <= small_limit; ++r) {
      while (capacities[cls] < r) ++cls;
      by_room[r] = cls;
    }
    return by_room;
  }();
  return classes[room];
}

std::size_t FSEntryPool::block_bytes(std::size_t cls) {
  return sizeof(Block) + capacities[cls] * sizeof(FSEntry);
}

FSEntryPool::Block* FSEntryPool::allocate(std::uint32_t room) {
  const std::size_t cls = class_of(room);
  Block* block;
  if (!recycled_[cls].empty()) {
    block = recycled_[cls].back();
    recycled_[cls].pop_back();
  } else {
    const std::size_t bytes = block_bytes(cls);
    if (left_ < bytes) {
      chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk_bytes));
      free_ = chunks_.back().get();
      left_ = chunk_bytes;
    }
    block = new (free_) Block;
    free_ += bytes;
    left_ -= bytes;
  }
  block->size = 0;
  block->capacity = static_cast<std::uint16_t>(capacities[cls]);
  return block;
}

void FSEntryPool::release(Block* block) { recycled_[class_of(block->capacity)].push_back(block); }

// ---- FSEntryPool::Table

FSEntry* FSEntryPool::Table::find(std::uint64_t identity) {
  const auto it = index_.find(Key{identity});
  return it == index_.end() ? nullptr : &entries_[*it];
}

void FSEntryPool::Table::insert(const FSEntry& entry) {
  entries_.push_back(entry);
  index_.insert(static_cast<std::uint32_t>(entries_.size() - 1));
}

void FSEntryPool::Table::reserve(std::size_t n) {
  entries_.reserve(n);
  index_.reserve(n);
}

void FSEntryPool::Table::clear() {
  entries_.clear();
  index_.clear();
}

// ---- FSMap

FSNode* FSMap::find(std::uint64_t identity) const {
  if (is_block()) {
    const FSEntry* entry = block()->entries();
    for (const FSEntry* const end = entry + block()->size; entry != end; ++entry) {
      if (entry->identity == identity) return entry->child;
    }
    return nullptr;
  }
  return is_table() ? find_in_table(identity) : nullptr;
}

FSNode* FSMap::find_in_table(std::uint64_t identity) const {
  const FSEntry* entry = table()->find(identity);
  return entry == nullptr ? nullptr : entry->child;
}

std::size_t FSMap::size() const {
  if (is_table()) return table()->size();
  return is_block() ? block()->size : 0;
}

std::uint32_t FSMap::depth() const {
  if (is_table()) return table()->depth();
  if (is_block()) return block()->depth;
  return static_cast<std::uint32_t>(rep_ >> depth_shift);
}

void FSMap::insert(const FSEntry& entry, FSEntryPool& pool) {
  if (is_table()) {
    table()->insert(entry);
    return;
  }
  FSEntryPool::Block* b;
  if (!is_block()) {
    const std::uint32_t depth = this->depth();
    b = pool.allocate(first_room(depth));
    b->depth = depth;
    rep_ = reinterpret_cast<std::uintptr_t>(b);
  } else if (b = block(); b->size == b->capacity && b->capacity < FSEntryPool::small_limit) {
    // move to the next larger block
    FSEntryPool::Block* larger = pool.allocate(b->size + 1u);
    std::copy(b->entries(), b->entries() + b->size, larger->entries());
    larger->size = b->size;
    larger->depth = b->depth;
    pool.release(b);
    b = larger;
    rep_ = reinterpret_cast<std::uintptr_t>(b);
  } else if (b->size == b->capacity) {
    // too many for a linear scan: rehash into a table
    FSEntryPool::Table* t = pool.make_table(b->depth);
    t->reserve(2 * FSEntryPool::small_limit);
    for (std::uint32_t i = 0; i < b->size; ++i) t->insert(b->entries()[i]);
    t->insert(entry);
    pool.release(b);
    rep_ = reinterpret_cast<std::uintptr_t>(t) | table_tag;
    return;
  }
  new (b->entries() + b->size) FSEntry(entry);
  ++b->size;
}

void FSMap::set_child(std::uint64_t identity, FSNode* child) {
  if (is_table()) {
    table()->find(identity)->child = child;
    return;
  }
  FSEntryPool::Block* b = block();
  for (std::uint32_t i = 0; i < b->size; ++i) {
    if (b->entries()[i].identity == identity) b->entries()[i].child = child;
  }
}

void FSMap::insert_if_absent(const FSEntry& entry, FSEntryPool& pool) {
  if (find(entry.identity) == nullptr) insert(entry, pool);
}

void FSMap::clear() {
  if (is_table()) {
    table()->clear();
  } else if (is_block()) {
    block()->size = 0;
  }
}

// ---- FSNode

bool FSNode::query_paths(const CXPaths& paths, std::size_t from, const Matching& matching,
                         FactMatchings& answers) const {
  auto emit = [&answers](const Matching& m) {
    answers.push_back(m);
    return true;
  };
  bool stopped = false;
  return walk(this, paths, from, matching, emit, stopped);
}

// ---- FactSet

bool FactSet::add_fact(const CXPaths& paths) {
  PendingLinks pending_links;
  return follow_and_create_paths(&root, paths, 1, pending_links);
}

FactAnswers FactSet::ask_fact(const CXPaths& paths) const {
  FactAnswers answers;
  answers.unique_hit = root.query_paths(paths, 0, Matching{}, answers.matchings);
  return answers;
}

bool FactSet::ask_fact_bool(const CXPaths& paths) const {
  bool found = false;
  auto emit = [&found](const Matching&) {
    found = true;
    return false;
  };
  bool stopped = false;
  walk(&root, paths, 0, Matching{}, emit, stopped);
  return found;
}

bool FactSet::has_walk(const CXPaths& paths) const {
  const FSNode* node = &root;
  for (const CXPath& path : paths) {
    const CXSegment& last = *path.value;
    if (last.is_empty) continue;
    if (!last.in_var_range) {
      node = node->get_child(path);
    } else if (last.is_leaf) {
      node = node->get_lchild(path);
    } else if (node->get_lchild(path) == nullptr) {
      return false;  // an inner var-range position keeps the walk where it is, as insertion does
    }
    if (node == nullptr) return false;
  }
  return true;
}

bool FactSet::follow_and_create_paths(FSNode* node, std::span<const CXPath> paths,
                                      std::size_t depth, PendingLinks& pending_links) {
  Via via;
  bool created = false;
  // walk down while the nodes exist
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    const CXSegment& last = *path.value;
    if (last.is_empty) continue;
    ++depth;
    if (last.in_var_range) {
      FSNode* found = node->get_lchild(path);
      if (found == nullptr && last.is_leaf) {
        create_paths(own(node, via), paths, i, depth, pending_links);
        return true;
      }
      if (found != nullptr) {
        // a node that gets a second parent, or waits for its sub-tree, is a node of its own
        if (!last.is_leaf || awaited(pending_links, i)) {
          found = own(found, {&node->lchildren, path.identity});
        }
        link_pending(path, found, pending_links, i);
      } else {
        node = own(node, via);
        found = intern_lchild(*node, path, new_node(depth), pending_links, i);
        created = true;
      }
      // a leaf is followed; an inner node waits for the end of its sub-tree
      if (last.is_leaf) {
        via = {&node->lchildren, path.identity};
        node = found;
      } else {
        pending_links.push_back({link_position(paths, i), found});
      }
      continue;
    }
    FSNode* found = node->get_child(path);
    if (found == nullptr) {
      create_paths(own(node, via), paths, i, depth, pending_links);
      return true;
    }
    if (awaited(pending_links, i)) found = own(found, {&node->children, path.identity});
    link_pending(path, found, pending_links, i);
    via = {&node->children, path.identity};
    node = found;
  }
  return created;
}

void FactSet::create_paths(FSNode* node, std::span<const CXPath> paths, std::size_t from,
                           std::size_t depth, PendingLinks& pending_links) {
  // the node for the last non-empty path gets no successor here
  std::size_t final_path = paths.size();
  for (std::size_t i = paths.size(); i > from; --i) {
    if (!paths[i - 1].value->is_empty) {
      final_path = i - 1;
      break;
    }
  }
  for (std::size_t i = from; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    const CXSegment& last = *path.value;
    if (last.is_empty) continue;
    ++depth;
    const bool stays_empty =
        i == final_path && (last.is_leaf || !last.in_var_range) && !awaited(pending_links, i);
    FSNode* created = stays_empty ? new_empty_node(depth) : new_node(depth);
    if (!last.in_var_range) {
      node = intern_child(*node, path, created, pending_links, i);
    } else if (last.is_leaf) {
      node = intern_lchild(*node, path, created, pending_links, i);
    } else {
      intern_lchild(*node, path, created, pending_links, i);
      pending_links.push_back({link_position(paths, i), created});
    }
  }
}

FSNode* FactSet::intern_child(FSNode& parent, const CXPath& path, FSNode* node,
                              PendingLinks& pending_links, std::size_t position) {
  link_pending(path, node, pending_links, position);
  add(parent.children, path, node);
  return node;
}

FSNode* FactSet::intern_lchild(FSNode& parent, const CXPath& path, FSNode* node,
                               PendingLinks& pending_links, std::size_t position) {
  link_pending(path, node, pending_links, position);
  // a unique position keeps only its latest value
  if (path.value->unique) parent.lchildren.clear();
  add(parent.lchildren, path, node);
  return node;
}

FSNode* FactSet::new_node(std::size_t depth) {
  ++node_count_;
  return &nodes_.emplace_back(static_cast<std::uint32_t>(depth));
}

FSNode* FactSet::new_empty_node(std::size_t depth) {
  ++node_count_;
  if (depth >= empty_nodes_.size()) empty_nodes_.resize(depth + 1, nullptr);
  FSNode*& shared = empty_nodes_[depth];
  if (shared == nullptr)
    shared = &empty_node_cells_.emplace_back(static_cast<std::uint32_t>(depth));
  return shared;
}

FSNode* FactSet::own_shared(FSNode* node, Via via) {
  FSNode* owned = &nodes_.emplace_back(node->depth());
  via.map->set_child(via.identity, owned);
  return owned;
}

bool FactSet::awaits(const PendingLinks& pending_links, std::size_t position) {
  return std::any_of(pending_links.begin(), pending_links.end(),
                     [position](const PendingLink& link) { return link.position == position; });
}

void FactSet::link_waiting(const CXPath& path, FSNode* node, PendingLinks& pending_links,
                           std::size_t position) {
  const auto waiting = [position](const PendingLink& link) { return link.position == position; };
  for (const PendingLink& link : pending_links) {
    if (!waiting(link)) continue;
    FSMap& map = path.value->in_var_range ? link.node->lchildren : link.node->children;
    map.insert_if_absent({path.identity, path.value, node}, pool_);
  }
  pending_links.erase(std::remove_if(pending_links.begin(), pending_links.end(), waiting),
                      pending_links.end());
}

void FactSet::add(FSMap& map, const CXPath& path, FSNode* node) {
  map.insert({path.identity, path.value, node}, pool_);
}

}  // namespace corrax
