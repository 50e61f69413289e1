// The fact set's tree: its maps, entry pool, insertion of facts and the searches of ask_fact.
#include "corrax/src/facttree.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>
#include <span>

#include "corrax/src/facttree_internal.h"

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

// What a question consults besides the tree: the set's indexes, and what the walk of their
// candidates must know of the set.
struct Asking {
  FactIndex& index;
  const FSNode& root;
  std::size_t tree_size;
  bool unique_values;  // whether a walk can pass a unique position

  // The candidates for the open position `paths[i]` of `node` from the index of the steps
  // bound after it under `matching`, or nullptr when the walk is to try every value.
  const FactIndex::Candidates* candidates(const FSNode& node, const CXPaths& paths, std::size_t i,
                                          const Matching& matching) const {
    // a small map is scanned at once
    if (!node.lchildren.is_table()) return nullptr;
    std::uint32_t steps = 0;
    std::uint64_t first = 0;
    std::uint64_t key = 0;
    for (std::size_t j = i + 1; j < paths.size(); ++j) {
      const CXPath& path = paths[j];
      if (!asks(path)) continue;
      std::uint64_t identity;
      if (!path.value->is_var) {
        identity = path.identity;
      } else if (matching.contains(*path.value)) {
        identity = substitute(path, matching).identity;
      } else {
        break;  // the steps end at the next open position
      }
      if (steps++ == 0) first = identity;
      key = step_key(key, identity);
    }
    if (steps == 0) return nullptr;
    return index.candidates(root, node, first, steps, key, tree_size);
  }
};

// The query walk over `paths[i..]`. `emit(matching)` receives each answer and returns false to
// end the walk, which `stopped` then records. Returns the unique hit: whether a position whose
// segment is unique was passed on the way down, or (past an unbound variable) on the last walk
// below it. Positions that are looked up are followed in a loop; only an unbound variable,
// which branches, walks on recursively, binding its key in one copy of the matching per branch
// point and rebinding it for each value; at the last asked position nothing is left to walk,
// and each value makes an answer at once. An unbound variable followed by bound positions asks
// `asking` (null for a walk of the tree alone) which values to try.
template <typename Emit>
bool walk(const FSNode* node, const CXPaths& paths, std::size_t i, const Matching& matching,
          Emit& emit, bool& stopped, const Asking* asking) {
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
      // an unbound variable takes every value stored at this var-range position, or only
      // those an index finds the bound steps after it below, which are all that can answer
      bool below = false;
      Matching bound = matching;
      const auto branch = [&](const FSEntry& entry) {
        bound.insert(last, *entry.last);
        below = walk(entry.child, paths, i + 1, bound, emit, stopped, asking) || entry.last->unique;
        return !stopped;
      };
      const FactIndex::Candidates* candidates =
          asking == nullptr ? nullptr : asking->candidates(*node, paths, i, matching);
      if (candidates == nullptr) {
        node->lchildren.for_each(branch);
        return unique_hit || below;
      }
      const FSMap& values = node->lchildren;
      const std::uint32_t final_position = static_cast<std::uint32_t>(values.size() - 1);
      bool walked_final = false;
      for (const std::uint32_t position : candidates->positions) {
        walked_final = position == final_position;
        if (!branch(values.entry_at(position))) break;
      }
      // the unique hit is that of the last value walked, as without the index: the map's
      // last one, unless the walk stopped (it answers nothing when it is no candidate)
      if (!stopped && !walked_final && asking->unique_values) {
        branch(values.entry_at(final_position));
      }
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

std::uint32_t FSEntryPool::Table::find(std::uint64_t identity) const {
  for (std::size_t at = identity & mask_;; at = (at + 1) & mask_) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return absent;
    if (this->identity(slot - 1) == identity) return slot - 1;
  }
}

void FSEntryPool::Table::link_identities() {
  links_.reserve(identities_.capacity());
  for (const std::uint64_t identity : identities_) links_.push_back({identity, &shared_end_node});
  identities_ = {};
  linked_ = true;
}

void FSEntryPool::Table::set_child(std::uint32_t position, FSNode* child) {
  if (!linked_) {
    if (child == &shared_end_node) return;
    link_identities();
  }
  links_[position].child = child;
}

void FSEntryPool::Table::insert(const FSEntry& entry) {
  // the first table holds a full block and its next entry in a quarter of its slots
  if (2 * (size() + 1) > slots_.size()) {
    rehash(std::max<std::size_t>(4 * small_limit, 2 * slots_.size()));
  }
  if (!linked_ && entry.child != &shared_end_node) link_identities();
  if (linked_) {
    links_.push_back({entry.identity, entry.child});
  } else {
    identities_.push_back(entry.identity);
  }
  if (entry.last != nullptr) lasts_.push_back(entry.last);
  place(static_cast<std::uint32_t>(size()));
}

void FSEntryPool::Table::place(std::uint32_t slot) {
  std::size_t at = identity(slot - 1) & mask_;
  while (slots_[at] != 0) at = (at + 1) & mask_;
  slots_[at] = slot;
}

void FSEntryPool::Table::rehash(std::size_t count) {
  slots_.assign(count, 0);
  mask_ = count - 1;
  for (std::size_t i = 0; i < size(); ++i) place(static_cast<std::uint32_t>(i + 1));
}

void FSEntryPool::Table::clear() {
  identities_.clear();
  links_.clear();
  linked_ = false;
  lasts_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
}

// ---- FSMap

FSNode* FSMap::find(std::uint64_t identity) const {
  const std::uintptr_t k = kind();
  if (k == table_kind) {
    const std::uint32_t position = table()->find(identity);
    return position == FSEntryPool::Table::absent ? nullptr : table()->child(position);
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
    table()->set_child(table()->find(identity), child);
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
  return walk(this, paths, from, matching, emit, stopped, nullptr);
}

// ---- FactIndex

const FactIndex::Candidates* FactIndex::candidates(const FSNode& root, const FSNode& node,
                                                   std::uint64_t first, std::uint32_t steps,
                                                   std::uint64_t key, std::size_t tree_size) {
  static const Candidates none;
  Shapes& shapes = shapes_[place(root, node, first)];
  Shape* shape = std::find_if(shapes.begin(), shapes.end(),
                              [steps](const Shape& s) { return s.steps == steps; });
  if (shape == shapes.end()) {
    shape = &shapes.emplace_back();
    shape->steps = steps;
  }
  if (!shape->built) {
    // scan until the scans have cost what a build costs
    shape->scanned += node.lchildren.size();
    if (shape->scanned <= tree_size) return nullptr;
    build(node, first, *shape);
    shape->built = true;
    ++built_;
  }
  const auto found = shape->keys.find(key);
  if (found == shape->keys.end()) return &none;
  sort(found->second);
  return &found->second;
}

void FactIndex::add(const FSNode& root, std::span<const CXPath> paths, std::size_t created) {
  // the non-empty paths are the steps of the fact's walk
  absl::InlinedVector<std::size_t, 8> at;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!paths[i].value->is_empty) at.push_back(i);
  }
  const FSNode* node = &root;
  for (std::size_t k = 0; k + 1 < at.size(); node = successor(*node, paths[at[k]]), ++k) {
    const CXPath& path = paths[at[k]];
    if (!path.value->in_var_range) continue;
    const auto shapes = shapes_.find(place(root, *node, paths[at[k + 1]].identity));
    if (shapes == shapes_.end()) continue;
    for (Shape& shape : shapes->second) {
      const std::size_t end = k + shape.steps;
      // a walk too short for the shape, or one that existed before this fact
      if (!shape.built || end >= at.size() || at[end] < created) continue;
      std::uint64_t key = 0;
      for (std::size_t j = k + 1; j <= end; ++j) key = step_key(key, paths[at[j]].identity);
      list(shape.keys[key], node->lchildren.position_of(path.identity));
    }
  }
}

void FactIndex::clear() {
  shapes_.clear();
  built_ = 0;
}

void FactIndex::build(const FSNode& node, std::uint64_t first, Shape& shape) {
  const FSMap& values = node.lchildren;
  for (std::uint32_t position = 0; position < values.size(); ++position) {
    // the first step, at a constant or a var-range position
    const FSNode& value = *values.entry_at(position).child;
    const FSNode* next = value.children.find(first);
    if (next == nullptr) next = value.lchildren.find(first);
    if (next != nullptr) collect(*next, shape.steps - 1, step_key(0, first), position, shape);
  }
}

void FactIndex::collect(const FSNode& node, std::uint32_t left, std::uint64_t key,
                        std::uint32_t position, Shape& shape) {
  if (left == 0) {
    list(shape.keys[key], position);
    return;
  }
  const auto step = [&](const FSEntry& entry) {
    collect(*entry.child, left - 1, step_key(key, entry.identity), position, shape);
    return true;
  };
  node.children.for_each(step);
  node.lchildren.for_each(step);
}

void FactIndex::list(Candidates& candidates, std::uint32_t position) {
  auto& positions = candidates.positions;
  if (!positions.empty() && positions.back() == position) return;
  const bool in_order =
      candidates.sorted == positions.size() && (positions.empty() || positions.back() < position);
  positions.push_back(position);
  if (in_order) ++candidates.sorted;
}

void FactIndex::sort(Candidates& candidates) {
  auto& positions = candidates.positions;
  if (candidates.sorted == positions.size()) return;
  // positions come in fact order: sort those added since the last question into the rest
  const auto middle = positions.begin() + candidates.sorted;
  std::sort(middle, positions.end());
  std::inplace_merge(positions.begin(), middle, positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  candidates.sorted = static_cast<std::uint32_t>(positions.size());
}

// ---- FactTree

bool FactTree::add_fact(const CXPaths& paths) {
  PendingLinks pending_links;
  const std::size_t created = follow_and_create_paths(&root, paths, pending_links);
  if (created == nothing_created) return false;
  if (!index_.empty()) index_.add(root, paths, created);
  return true;
}

FactAnswers FactTree::ask_fact(const CXPaths& paths) const {
  FactAnswers answers;
  auto emit = [&answers](const Matching& m) {
    answers.matchings.push_back(m);
    return true;
  };
  bool stopped = false;
  answers.unique_hit = ask(paths, emit, stopped);
  return answers;
}

bool FactTree::ask_fact(const CXPaths& paths, absl::FunctionRef<void(const Matching&)> f) const {
  auto emit = [f](const Matching& m) {
    f(m);
    return true;
  };
  bool stopped = false;
  return ask(paths, emit, stopped);
}

bool FactTree::ask_fact_bool(const CXPaths& paths) const {
  bool found = false;
  auto emit = [&found](const Matching&) {
    found = true;
    return false;
  };
  bool stopped = false;
  ask(paths, emit, stopped);
  return found;
}

template <typename Emit>
bool FactTree::ask(const CXPaths& paths, Emit& emit, bool& stopped) const {
  if (!indexable_) return walk(&root, paths, 0, Matching{}, emit, stopped, nullptr);
  const Asking asking{index_, root, node_count_, unique_values_};
  return walk(&root, paths, 0, Matching{}, emit, stopped, &asking);
}

bool FactTree::has_walk(const CXPaths& paths) const {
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

std::size_t FactTree::follow_and_create_paths(FSNode* node, std::span<const CXPath> paths,
                                              PendingLinks& pending_links) {
  Via via;
  std::size_t created = nothing_created;
  // walk down while the nodes exist
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    const CXSegment& last = *path.value;
    if (last.is_empty) continue;
    if (last.in_var_range && !last.is_leaf) {
      // an inner node waits for the end of its sub-tree, so it is a node of its own; the walk
      // stays where it is
      store_sub_tree();
      FSNode* found = node->get_lchild(path);
      if (found != nullptr) {
        found = own(found, {&node->lchildren, path.identity});
        link_pending(path, found, pending_links, i);
      } else {
        node = own(node, via);
        found = intern(*node, path, new_node(), pending_links, i);
        created = std::min(created, i);
      }
      pending_links.push_back({link_position(paths, i), found});
      continue;
    }
    FSMap& map = last.in_var_range ? node->lchildren : node->children;
    FSNode* found = map.find(path.identity);
    if (found == nullptr) {
      create_paths(own(node, via), paths, i, pending_links);
      return std::min(created, i);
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

void FactTree::create_paths(FSNode* node, std::span<const CXPath> paths, std::size_t from,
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
      store_sub_tree();
      pending_links.push_back({link_position(paths, i), created});
    } else {
      node = created;
    }
  }
}

FSNode* FactTree::intern(FSNode& parent, const CXPath& path, FSNode* node,
                         PendingLinks& pending_links, std::size_t position) {
  link_pending(path, node, pending_links, position);
  FSMap& map = path.value->in_var_range ? parent.lchildren : parent.children;
  // a unique position (a var-range one) keeps only its latest value
  if (path.value->unique) empty_unique_position(map);
  map.insert(entry_for(path, node), first_room(parent), pool_);
  return node;
}

void FactTree::empty_unique_position(FSMap& map) {
  // the facts below the values it held are gone with them
  dropped_ |= !map.empty();
  map.clear(pool_);
  // the positions the indexes keep of its values are gone with them
  unique_values_ = true;
  index_.clear();
}

void FactTree::store_sub_tree() {
  indexable_ = false;
  index_.clear();
}

FSNode* FactTree::new_node() {
  ++node_count_;
  return nodes_.make();
}

FSNode* FactTree::own_shared(Via via) {
  FSNode* owned = nodes_.make();
  via.map->set_child(via.identity, owned, pool_);
  return owned;
}

bool FactTree::awaits(const PendingLinks& pending_links, std::size_t position) {
  return std::any_of(pending_links.begin(), pending_links.end(),
                     [position](const PendingLink& link) { return link.position == position; });
}

void FactTree::link_waiting(const CXPath& path, FSNode* node, PendingLinks& pending_links,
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

// ---- FactSet

FactSet::FactSet() : tree_(std::make_unique<FactTree>()) {}
FactSet::FactSet(FactSet&&) noexcept = default;
FactSet& FactSet::operator=(FactSet&&) noexcept = default;
FactSet::~FactSet() = default;

bool FactSet::add_fact(const CXPaths& paths) { return tree_->add_fact(paths); }
FactAnswers FactSet::ask_fact(const CXPaths& paths) const { return tree_->ask_fact(paths); }
bool FactSet::ask_fact(const CXPaths& paths, absl::FunctionRef<void(const Matching&)> f) const {
  return tree_->ask_fact(paths, f);
}
bool FactSet::ask_fact_bool(const CXPaths& paths) const { return tree_->ask_fact_bool(paths); }
bool FactSet::has_walk(const CXPaths& paths) const { return tree_->has_walk(paths); }
bool FactSet::may_have_dropped() const { return tree_->may_have_dropped(); }
std::size_t FactSet::node_count() const { return tree_->node_count(); }
std::size_t FactSet::indexed_shapes() const { return tree_->indexed_shapes(); }

}  // namespace corrax
