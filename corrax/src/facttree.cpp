// The fact set's tree: its maps, entry pool, insertion of facts and the searches of ask_fact.
#include "corrax/src/facttree.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <span>

namespace corrax {
namespace {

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

// Whether `path` takes part in a query: white space and inner nodes do not.
bool asks(const CXPath& path) { return !path.value->is_empty && path.value->is_leaf; }

// Whether no path after the one at `i` of the `count` at `paths` takes part in a query.
bool asked_last(const CXPath* paths, std::size_t count, std::size_t i) {
  for (std::size_t j = i + 1; j < count; ++j) {
    if (asks(paths[j])) return false;
  }
  return true;
}

// The query walk over `paths[i..]`. `emit(matching)` receives each answer and returns false to
// end the walk, which `stopped` then records. Returns the unique hit: whether a position whose
// segment is unique was passed on the way down, or (past an unbound variable) on the last walk
// below it. Positions that are looked up are followed in a loop; only an unbound variable,
// which branches, walks on recursively, binding its key in one copy of the matching per branch
// point and rebinding it for each value; at the last asked position nothing is left to walk,
// and each value makes an answer at once.
template <typename Emit>
bool walk(const FSNode* node, const CXPaths& paths, std::size_t i, const Matching& matching,
          Emit& emit, bool& stopped) {
  const CXPath* const path_at = paths.data();
  const std::size_t path_count = paths.size();
  bool unique_hit = false;
  for (;; ++i) {
    while (i < path_count && !asks(path_at[i])) ++i;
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
    } else if (asked_last(path_at, path_count, i)) {
      // an unbound variable at the last position: each value stored there is an answer
      bool below = false;
      node->lchildren.for_each([&](const FSEntry& entry) {
        below = entry.last->unique;
        Matching answer = matching;
        answer.append_unbound(last, *entry.last);
        if (!emit(answer)) stopped = true;
        return !stopped;
      });
      return unique_hit || below;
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

std::uint32_t FSEntryPool::class_of(std::uint32_t room) {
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

void* FSEntryPool::allocate(std::size_t entry_bytes, std::uint32_t cls) {
  void*& first_free = recycled(entry_bytes, cls);
  if (first_free != nullptr) {
    void* block = first_free;
    std::memcpy(&first_free, block, sizeof first_free);
    return block;
  }
  const std::size_t bytes = capacities[cls] * entry_bytes;
  if (left_ < bytes) {
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk_bytes));
    free_ = chunks_.back().get();
    left_ = chunk_bytes;
    // a map keeps a block's count and class above the address's 48 bits
    assert((reinterpret_cast<std::uintptr_t>(free_) + chunk_bytes) >> 48 == 0);
  }
  void* block = free_;
  free_ += bytes;
  left_ -= bytes;
  return block;
}

void FSEntryPool::release(void* block, std::size_t entry_bytes, std::uint32_t cls) {
  void*& first_free = recycled(entry_bytes, cls);
  std::memcpy(block, &first_free, sizeof first_free);
  first_free = block;
}

// ---- FSEntryPool::Table

FSEntryPool::Table::Link* FSEntryPool::Table::find(std::uint64_t identity) {
  for (std::size_t at = identity & mask_;; at = (at + 1) & mask_) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return nullptr;
    Link& link = links_[slot - 1];
    if (link.identity == identity) return &link;
  }
}

void FSEntryPool::Table::insert(const FSEntry& entry) {
  // the first table holds a full block and its next entry in a quarter of its slots
  if (2 * (links_.size() + 1) > slots_.size()) {
    rehash(std::max<std::size_t>(4 * small_limit, 2 * slots_.size()));
  }
  links_.push_back({entry.identity, entry.child});
  if (entry.last != nullptr) lasts_.push_back(entry.last);
  place(static_cast<std::uint32_t>(links_.size()));
}

void FSEntryPool::Table::place(std::uint32_t slot) {
  std::size_t at = links_[slot - 1].identity & mask_;
  while (slots_[at] != 0) at = (at + 1) & mask_;
  slots_[at] = slot;
}

void FSEntryPool::Table::rehash(std::size_t count) {
  slots_.assign(count, 0);
  mask_ = count - 1;
  for (std::size_t i = 0; i < links_.size(); ++i) place(static_cast<std::uint32_t>(i + 1));
}

void FSEntryPool::Table::clear() {
  links_.clear();
  lasts_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
}

// ---- FSMap

FSNode* FSMap::find(std::uint64_t identity) const {
  const std::uintptr_t k = kind();
  if (k == table_kind) {
    const FSEntryPool::Table::Link* link = table()->find(identity);
    return link == nullptr ? nullptr : link->child;
  }
  // an empty map reads as an empty block
  const std::size_t bytes = entry_bytes(k);
  const std::byte* at = address();
  const std::byte* const end = at + block_size() * bytes;
  for (; at != end; at += bytes) {
    std::uint64_t key;
    std::memcpy(&key, at, sizeof key);
    if (key != identity) continue;
    if ((k & child_bit) == 0) return &shared_end_node;
    FSNode* child;
    std::memcpy(&child, at + bytes - sizeof child, sizeof child);
    return child;
  }
  return nullptr;
}

std::size_t FSMap::size() const {
  if (kind() == table_kind) return table()->size();
  return block_size();
}

void FSMap::set_block(void* block, std::uintptr_t kind, std::uint32_t size, std::uint32_t cls) {
  rep_ = reinterpret_cast<std::uintptr_t>(block) | kind |
         (static_cast<std::uintptr_t>(size) << size_shift) |
         (static_cast<std::uintptr_t>(cls) << class_shift);
}

std::uintptr_t FSMap::kind_for(const FSEntry& entry) {
  return block_bit | (entry.child != &shared_end_node ? child_bit : 0) |
         (entry.last != nullptr ? last_bit : 0);
}

void FSMap::write_entry(std::byte* at, std::uintptr_t kind, const FSEntry& entry) {
  std::memcpy(at, &entry.identity, sizeof entry.identity);
  if (kind & last_bit) std::memcpy(at + sizeof(std::uint64_t), &entry.last, sizeof entry.last);
  if (kind & child_bit) {
    std::memcpy(at + entry_bytes(kind) - sizeof entry.child, &entry.child, sizeof entry.child);
  }
}

void FSMap::insert(const FSEntry& entry, std::uint32_t first_room, FSEntryPool& pool) {
  const std::uintptr_t needed = kind_for(entry);
  if (rep_ == 0) {
    const std::uint32_t cls = FSEntryPool::class_of(first_room);
    set_block(pool.allocate(entry_bytes(needed), cls), needed, 0, cls);
  } else if (kind() != table_kind) {
    if ((kind() | needed) != kind()) widen(kind() | needed, pool);
    const std::uint32_t size = block_size();
    if (size == FSEntryPool::capacities[block_class()]) {
      if (size == FSEntryPool::small_limit) {
        make_table(pool);
      } else {
        // move to the next larger block
        const std::uint32_t cls = FSEntryPool::class_of(size + 1);
        const std::size_t bytes = entry_bytes(kind());
        void* larger = pool.allocate(bytes, cls);
        std::memcpy(larger, address(), size * bytes);
        pool.release(address(), bytes, block_class());
        set_block(larger, kind(), size, cls);
      }
    }
  }
  if (kind() == table_kind) {
    table()->insert(entry);
    return;
  }
  write_entry(address() + block_size() * entry_bytes(kind()), kind(), entry);
  rep_ += std::uintptr_t{1} << size_shift;
}

void FSMap::widen(std::uintptr_t kind, FSEntryPool& pool) {
  const std::uint32_t size = block_size();
  const std::uint32_t cls = block_class();
  const std::uintptr_t old_kind = this->kind();
  std::byte* const old = address();
  auto* wider = static_cast<std::byte*>(pool.allocate(entry_bytes(kind), cls));
  for (std::uint32_t i = 0; i < size; ++i) {
    write_entry(wider + i * entry_bytes(kind), kind,
                read_entry(old + i * entry_bytes(old_kind), old_kind));
  }
  pool.release(old, entry_bytes(old_kind), cls);
  set_block(wider, kind, size, cls);
}

void FSMap::make_table(FSEntryPool& pool) {
  // too many for a linear scan: rehash into a table
  FSEntryPool::Table* t = pool.make_table();
  for_each([t](const FSEntry& e) {
    t->insert(e);
    return true;
  });
  pool.release(address(), entry_bytes(kind()), block_class());
  rep_ = reinterpret_cast<std::uintptr_t>(t) | table_kind;
}

void FSMap::set_child(std::uint64_t identity, FSNode* child, FSEntryPool& pool) {
  if (kind() == table_kind) {
    table()->find(identity)->child = child;
    return;
  }
  if ((kind() & child_bit) == 0) widen(kind() | child_bit, pool);
  const std::size_t bytes = entry_bytes(kind());
  for (std::byte* at = address(); at != address() + block_size() * bytes; at += bytes) {
    FSEntry entry = read_entry(at, kind());
    if (entry.identity != identity) continue;
    entry.child = child;
    write_entry(at, kind(), entry);
  }
}

void FSMap::insert_if_absent(const FSEntry& entry, std::uint32_t first_room, FSEntryPool& pool) {
  if (find(entry.identity) == nullptr) insert(entry, first_room, pool);
}

void FSMap::clear(FSEntryPool& pool) {
  if (rep_ == 0) return;
  if (kind() == table_kind) {
    table()->clear();
    return;
  }
  pool.release(address(), entry_bytes(kind()), block_class());
  rep_ = 0;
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
  return follow_and_create_paths(&root, paths, pending_links);
}

FactAnswers FactSet::ask_fact(const CXPaths& paths) const {
  FactAnswers answers;
  answers.unique_hit = root.query_paths(paths, 0, Matching{}, answers.matchings);
  return answers;
}

bool FactSet::ask_fact(const CXPaths& paths, absl::FunctionRef<void(const Matching&)> f) const {
  auto emit = [f](const Matching& m) {
    f(m);
    return true;
  };
  bool stopped = false;
  return walk(&root, paths, 0, Matching{}, emit, stopped);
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
                                      PendingLinks& pending_links) {
  Via via;
  bool created = false;
  // walk down while the nodes exist
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    const CXSegment& last = *path.value;
    if (last.is_empty) continue;
    if (last.in_var_range && !last.is_leaf) {
      // an inner node waits for the end of its sub-tree, so it is a node of its own; the walk
      // stays where it is
      FSNode* found = node->get_lchild(path);
      if (found != nullptr) {
        found = own(found, {&node->lchildren, path.identity});
        link_pending(path, found, pending_links, i);
      } else {
        node = own(node, via);
        found = intern(*node, path, new_node(), pending_links, i);
        created = true;
      }
      pending_links.push_back({link_position(paths, i), found});
      continue;
    }
    FSMap& map = last.in_var_range ? node->lchildren : node->children;
    FSNode* found = map.find(path.identity);
    if (found == nullptr) {
      create_paths(own(node, via), paths, i, pending_links);
      return true;
    }
    if (!pending_links.empty()) {
      // a node that gets a second parent is a node of its own
      if (awaits(pending_links, i)) found = own(found, {&map, path.identity});
      link_waiting(path, found, pending_links, i);
    }
    via = {&map, path.identity};
    node = found;
  }
  return created;
}

void FactSet::create_paths(FSNode* node, std::span<const CXPath> paths, std::size_t from,
                           PendingLinks& pending_links) {
  // the node for the last non-empty path gets no successor here
  std::size_t final_path = paths.size() - 1;
  while (final_path > from && paths[final_path].value->is_empty) --final_path;
  for (std::size_t i = from; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    const CXSegment& last = *path.value;
    if (last.is_empty) continue;
    const bool inner = last.in_var_range && !last.is_leaf;
    const bool stays_empty = i == final_path && !inner && !awaited(pending_links, i);
    FSNode* created = stays_empty ? new_end_node() : new_node();
    intern(*node, path, created, pending_links, i);
    // a leaf is followed; an inner node waits for the end of its sub-tree
    if (inner) {
      pending_links.push_back({link_position(paths, i), created});
    } else {
      node = created;
    }
  }
}

FSNode* FactSet::intern(FSNode& parent, const CXPath& path, FSNode* node,
                        PendingLinks& pending_links, std::size_t position) {
  link_pending(path, node, pending_links, position);
  FSMap& map = path.value->in_var_range ? parent.lchildren : parent.children;
  // a unique position (a var-range one) keeps only its latest value
  if (path.value->unique) map.clear(pool_);
  map.insert(entry_for(path, node), first_room(parent), pool_);
  return node;
}

FSNode* FactSet::new_node() {
  ++node_count_;
  return nodes_.make();
}

FSNode* FactSet::own_shared(Via via) {
  FSNode* owned = nodes_.make();
  via.map->set_child(via.identity, owned, pool_);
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
    map.insert_if_absent(entry_for(path, node), first_room(*link.node), pool_);
  }
  pending_links.erase(std::remove_if(pending_links.begin(), pending_links.end(), waiting),
                      pending_links.end());
}

}  // namespace corrax
