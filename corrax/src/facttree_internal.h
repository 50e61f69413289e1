// The fact set's tree, its maps and their pool: for the fact set's own source and for tests
// and benchmarks of the tree itself; callers use FactSet (facttree.h). The tree is a
// discrimination tree over the facts' paths, so facts that share their first paths share
// their first nodes. A stored fact is the walk from
// the root that takes, for each of its non-empty paths in order, the successor keyed by that
// path in `children` (constant positions) or `lchildren` (var-range positions). There is no
// end marker: a fact is present when its whole walk exists. The tree only grows. A question
// that leaves a var-range position open and binds what follows it may be answered through an
// index kept next to the tree (facttree_index.h), with the answers the walk alone gives, in
// the same order; questions build those indexes, so even they are for one thread at a time.
//
// Invariants: nodes live in the set's arena and never move or die while the set lives; maps
// hold plain pointers to them, and a node may be the successor of several nodes. A map key is
// a path identity; an entry keeps the successor and, at a var-range position, the key path's
// last segment (what a variable at that position binds to), never a copy of the path. Entry arrays
// live in the set's pool, so a node with empty maps owns no memory of its own. A node without
// successors may be the shared end node, reached through one entry per node it stands for; nothing
// is ever inserted into it, and the entries that lead to it keep no node pointer.
//
// Non-leaf var-range paths (none in the taxonomy language, whose only var-range rule is
// atomic) get a node X in `lchildren`, but the walk stays where it is and goes on with the
// paths of the sub-tree. X must lead to where the sub-tree's walk ends, so that a variable
// binding the whole sub-tree at X continues there: X is recorded as a pending link under the
// position of the first non-empty path after the sub-tree (the first path outside the
// sub-tree's chain that comes after at least one path inside it; paths before the first
// inside path and empty paths are stepped over; no such path: past the end, and X stays an end
// of the walk). The node that the insertion creates *or finds* at that position is also
// inserted into X's map, keyed by that path; linking found nodes too keeps facts that share
// the rest of their walk reachable through every var-range key they were stored with. Pending
// links are a list, not a map keyed by position, so nested sub-trees that end at the same
// place each get their link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "corrax/src/facttree.h"
#include "corrax/src/facttree_index.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/segment.h"
#include "corrax/src/util/arena.h"
#include "corrax/src/util/hugepage.h"

namespace corrax {

struct FSNode;

// One successor of a node: the key path's identity and last segment, and the node it leads to.
// The last segment is what a variable at that position binds to; a map of constant positions,
// which no query enumerates, keeps none, and its entries have null there.
struct FSEntry {
  std::uint64_t identity;
  const CXSegment* last;
  FSNode* child;
};

// Where a fact tree keeps the entry arrays of its maps: blocks of a few capacities carved from
// large chunks, recycled when a map outgrows them, and the hash tables of large maps. A block
// is its entries and nothing else; its map keeps the count.
class FSEntryPool {
 public:
  // A large map: its successors in insertion order, as their identities alone while every
  // one leads to the shared end node (most tables are of a fact's last position, whose every
  // entry ends the walk), as links of identity and node once one does not; their last
  // segments, for a map that keeps them; and an index of their positions keyed by identity,
  // so that a lookup is a probe or two and iteration follows the order the map was built in,
  // not the index's layout.
  // The index is open addressing with linear probing from the identity's low bits (identities
  // are SipHash values, evenly spread), a slot the position plus one (0: free), at most half
  // full, so that a lookup, found or not, probes little more than one slot on average.
  class Table {
   public:
    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    static constexpr std::uint32_t absent = UINT32_MAX;
    // The position, in insertion order, of the entry under `identity`, or `absent`.
    // REQUIRES: an entry was inserted (a table is made from a full block, so every table has
    // its slots).
    std::uint32_t find(std::uint64_t identity) const;
    // The node the entry at `position` leads to. REQUIRES: position < size().
    FSNode* child(std::uint32_t position) const;
    // Makes `child` the node the entry at `position` leads to. REQUIRES: position < size().
    void set_child(std::uint32_t position, FSNode* child);
    // The entry at `position`. REQUIRES: position < size().
    FSEntry at(std::size_t position) const;
    // Adds an entry whose identity is not in the table. REQUIRES: either every entry of the
    // table has a last segment or none has.
    void insert(const FSEntry& entry);
    void clear();
    std::size_t size() const { return linked_ ? links_.size() : identities_.size(); }
    // Calls `f(const FSEntry&)` for each entry until it returns false; false when it stopped.
    template <typename F>
    bool for_each(F&& f) const {
      for (std::size_t i = 0; i < size(); ++i) {
        if (!f(at(i))) return false;
      }
      return true;
    }

   private:
    // A successor and the node it leads to.
    struct Link {
      std::uint64_t identity;
      FSNode* child;
    };

    std::uint64_t identity(std::size_t position) const {
      return linked_ ? links_[position].identity : identities_[position];
    }
    // Turns the identities into links, each to the shared end node.
    void link_identities();
    // Puts the position `slot - 1`, whose identity is not indexed, into a free slot.
    void place(std::uint32_t slot);
    // Rebuilds the index with `count` slots. REQUIRES: count is a power of two.
    void rehash(std::size_t count);

    // One of the two holds the entries: the identities while every entry leads to the shared
    // end node, the links from the first that does not.
    std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> identities_;
    std::vector<Link, HugePageAllocator<Link>> links_;
    bool linked_ = false;  // the links hold the entries
    std::vector<const CXSegment*, HugePageAllocator<const CXSegment*>> lasts_;
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> slots_;
    std::size_t mask_ = 0;  // slots_.size() - 1
  };

  // Capacities of blocks, by class; a map that outgrows the last one becomes a table.
  static constexpr std::uint32_t capacities[] = {1, 2, 3, 4, 6, 8};
  static constexpr std::uint32_t small_limit = 8;
  // The class of the smallest block that holds `room` entries. REQUIRES: 0 < room <= small_limit.
  static std::uint32_t class_of(std::uint32_t room);

  FSEntryPool() = default;
  FSEntryPool(const FSEntryPool&) = delete;
  FSEntryPool& operator=(const FSEntryPool&) = delete;
  FSEntryPool(FSEntryPool&&) = default;
  FSEntryPool& operator=(FSEntryPool&&) = default;

  // A block of class `cls` of entries of `entry_bytes` bytes (8, 16 or 24).
  void* allocate(std::size_t entry_bytes, std::uint32_t cls);
  // Takes back a block that its map no longer uses.
  void release(void* block, std::size_t entry_bytes, std::uint32_t cls);
  // A new empty table that lives as long as the pool.
  Table* make_table() { return &tables_.emplace_back(); }

 private:
  static constexpr std::size_t chunk_bytes = 64 * 1024;
  static constexpr std::size_t class_count = std::size(capacities);

  // The first free block of an entry size and class; a free block's first word holds the
  // next one (every block has room for a word).
  void*& recycled(std::size_t entry_bytes, std::uint32_t cls) {
    return recycled_[entry_bytes / 8 - 1][cls];
  }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* free_ = nullptr;  // unused rest of the last chunk
  std::size_t left_ = 0;
  void* recycled_[3][class_count] = {};
  std::deque<Table> tables_;  // deque never relocates elements
};

// The successor map of a fact-tree node, keyed by path identity: one word that is empty, a
// pooled block scanned linearly, or (past `small_limit` entries) a hash table. A block keeps
// of each entry only what the map needs so far: the identity, then the last segment if the map
// keeps segments (var-range positions; no query enumerates a constant position), then the node
// if one entry leads elsewhere than the shared end node (most successors end every walk
// through them: the object of a fact). It widens every entry when one needs more. The word
// carries the kind in its low bits and, for a block, the count and the block's class in its
// high bits, above the 48 bits of an address; so a node is its two maps and nothing else.
// Iteration order is insertion order, so that query answers come in the order their facts
// were stored whatever the addresses.
// It changes only through its fact set, which owns the pool.
class FSMap {
 public:
  FSMap() = default;
  FSMap(const FSMap&) = delete;
  FSMap& operator=(const FSMap&) = delete;
  FSMap(FSMap&& other) noexcept : rep_(std::exchange(other.rep_, 0)) {}
  FSMap& operator=(FSMap&& other) noexcept {
    rep_ = std::exchange(other.rep_, 0);
    return *this;
  }

  // The successor under `identity`, or nullptr.
  FSNode* find(std::uint64_t identity) const;
  std::size_t size() const;
  bool empty() const { return rep_ == 0 || size() == 0; }

  // Calls `f(const FSEntry&)` for each entry until it returns false; false when it stopped.
  template <typename F>
  bool for_each(F&& f) const;

  // Whether the map is a hash table, whose entries have positions.
  bool is_table() const { return kind() == table_kind; }
  // The entry at `position` in insertion order. REQUIRES: is_table(); position < size().
  FSEntry entry_at(std::size_t position) const { return table()->at(position); }
  // The position of the entry under `identity`. REQUIRES: is_table(); the identity is there.
  std::uint32_t position_of(std::uint64_t identity) const { return table()->find(identity); }

 private:
  friend class FactTree;

  // The low bits: a table, or a block whose entries keep a node, a segment, both or neither.
  static constexpr std::uintptr_t kind_mask = 7;
  static constexpr std::uintptr_t table_kind = 1;
  static constexpr std::uintptr_t block_bit = 4;
  static constexpr std::uintptr_t child_bit = 1;
  static constexpr std::uintptr_t last_bit = 2;
  static constexpr int size_shift = 48;
  static constexpr int class_shift = 56;
  static constexpr std::uintptr_t address_mask = (std::uintptr_t{1} << size_shift) - 1;

  std::uintptr_t kind() const { return rep_ & kind_mask; }
  std::byte* address() const {
    return reinterpret_cast<std::byte*>(rep_ & address_mask & ~kind_mask);
  }
  std::uint32_t block_size() const {
    return static_cast<std::uint32_t>((rep_ >> size_shift) & 0xff);
  }
  std::uint32_t block_class() const { return static_cast<std::uint32_t>(rep_ >> class_shift); }
  FSEntryPool::Table* table() const { return reinterpret_cast<FSEntryPool::Table*>(address()); }
  void set_block(void* block, std::uintptr_t kind, std::uint32_t size, std::uint32_t cls);

  // The bytes a block of `kind` keeps per entry: a word for the identity and one for each
  // field it keeps.
  static std::size_t entry_bytes(std::uintptr_t kind) {
    static constexpr std::uint8_t bytes[] = {8, 16, 16, 24, 8, 16, 16, 24};
    return bytes[kind];
  }
  // The block kind that keeps what `entry` has.
  static std::uintptr_t kind_for(const FSEntry& entry);
  // The entry kept at `at` in a block of `kind`, and the same stored there.
  static FSEntry read_entry(const std::byte* at, std::uintptr_t kind);
  static void write_entry(std::byte* at, std::uintptr_t kind, const FSEntry& entry);

  // Adds an entry whose identity is not in the map; an empty map's first block has room for
  // `first_room` entries. REQUIRES: either every entry of the map has a last segment or none.
  void insert(const FSEntry& entry, std::uint32_t first_room, FSEntryPool& pool);
  // Adds `entry` unless its identity is already there.
  void insert_if_absent(const FSEntry& entry, std::uint32_t first_room, FSEntryPool& pool);
  // Makes `child` the successor under `identity`. REQUIRES: the identity is in the map.
  void set_child(std::uint64_t identity, FSNode* child, FSEntryPool& pool);
  // Drops every entry.
  void clear(FSEntryPool& pool);
  // Moves the entries into a block of the same class that keeps what `kind` keeps.
  void widen(std::uintptr_t kind, FSEntryPool& pool);
  // Moves the entries into a table.
  void make_table(FSEntryPool& pool);

  std::uintptr_t rep_ = 0;  // 0, or the kind, the address and (for a block) count and class
};

struct FSNode {
  FSMap children;   // constant positions (the last segment is not in_var_range)
  FSMap lchildren;  // var-range positions

  FSNode* get_child(const CXPath& path) const { return children.find(path.identity); }
  FSNode* get_lchild(const CXPath& path) const { return lchildren.find(path.identity); }

  // Answers the query `paths[from..]` below this node under `matching`: appends one matching
  // per stored fact that matches, each binding every variable of the query. A variable that
  // is unbound enumerates `lchildren` only; a bound one is substituted and looked up. Returns
  // the unique hit: whether the last walk passed a `unique` position.
  bool query_paths(const CXPaths& paths, std::size_t from, const Matching& matching,
                   FactMatchings& answers) const;
};

// The end of every walk that nothing continues: the one node without successors that leaf
// entries lead to, shared by all fact sets. Nothing is ever inserted into it; an insertion
// that goes on below it first gives the entry a node of its own.
inline constinit FSNode shared_end_node{};

inline FSNode* FSEntryPool::Table::child(std::uint32_t position) const {
  return linked_ ? links_[position].child : &shared_end_node;
}

inline FSEntry FSEntryPool::Table::at(std::size_t position) const {
  return {identity(position), lasts_.empty() ? nullptr : lasts_[position],
          child(static_cast<std::uint32_t>(position))};
}

inline FSEntry FSMap::read_entry(const std::byte* at, std::uintptr_t kind) {
  // fields are copied out of the bytes, which makes no assumption about what lives there
  FSEntry entry{0, nullptr, &shared_end_node};
  std::memcpy(&entry.identity, at, sizeof entry.identity);
  if (kind & last_bit) std::memcpy(&entry.last, at + sizeof(std::uint64_t), sizeof entry.last);
  if (kind & child_bit) {
    std::memcpy(&entry.child, at + entry_bytes(kind) - sizeof entry.child, sizeof entry.child);
  }
  return entry;
}

template <typename F>
bool FSMap::for_each(F&& f) const {
  if (rep_ == 0) return true;
  if (kind() == table_kind) return table()->for_each(f);
  const std::uintptr_t k = kind();
  const std::size_t bytes = entry_bytes(k);
  const std::byte* const end = address() + block_size() * bytes;
  for (const std::byte* at = address(); at != end; at += bytes) {
    if (!f(read_entry(at, k))) return false;
  }
  return true;
}

class FactTree {
 public:
  FactTree() = default;
  FactTree(const FactTree&) = delete;
  FactTree& operator=(const FactTree&) = delete;

  // The members of FactSet (facttree.h), which forwards to them, and answer as it says.
  bool add_fact(const CXPaths& paths);
  FactAnswers ask_fact(const CXPaths& paths) const;
  bool ask_fact(const CXPaths& paths, absl::FunctionRef<void(const Matching&)> f) const;
  bool ask_fact_bool(const CXPaths& paths) const;
  bool has_walk(const CXPaths& paths) const;
  bool may_have_dropped() const { return dropped_; }
  std::size_t node_count() const { return node_count_; }
  std::size_t indexed_shapes() const { return index_.size(); }

  FSNode root;

 private:
  // How an insertion reached its current node: the map entry under `identity` in `map`
  // (none for the root).
  struct Via {
    FSMap* map = nullptr;
    std::uint64_t identity = 0;
  };
  // Var-range nodes waiting for the node at a later position of the same insertion.
  struct PendingLink {
    std::size_t position;
    FSNode* node;
  };
  using PendingLinks = absl::InlinedVector<PendingLink, 2>;

  // The question walk behind every ask: emits each answer, returns the unique hit.
  template <typename Emit>
  bool ask(const CXPaths& paths, Emit& emit, bool& stopped) const;
  // The position of the first path whose node it created, or `nothing_created`.
  static constexpr std::size_t nothing_created = SIZE_MAX;
  std::size_t follow_and_create_paths(FSNode* node, std::span<const CXPath> paths,
                                      PendingLinks& pending_links);
  void create_paths(FSNode* node, std::span<const CXPath> paths, std::size_t from,
                    PendingLinks& pending_links);
  // Links `node` into the parent's map that `path` calls for (`children` or `lchildren`, which
  // a unique segment empties first: its position keeps only its latest value), and into the
  // map of every var-range node waiting for `position`; returns it.
  FSNode* intern(FSNode& parent, const CXPath& path, FSNode* node, PendingLinks& pending_links,
                 std::size_t position);

  // Most nodes are the last of a fact's walk and never get a successor. Until one does, it is
  // the shared end node, and it becomes a node of its own when an insertion goes on below it
  // or links it to a second parent. The shared node stands for one node per map entry that
  // leads to it, and node_count() counts each.
  FSNode* new_node();
  FSNode* new_end_node() {
    ++node_count_;
    return &shared_end_node;
  }
  static bool is_shared(const FSNode* node) { return node == &shared_end_node; }
  // `node`, reached through `via`, as a node of its own: when it is the shared end node, the
  // entry `via` (one of the many nodes the shared one stands for) now leads to a new empty
  // node; the other entries that lead to the shared node keep it.
  FSNode* own(FSNode* node, Via via) { return is_shared(node) ? own_shared(via) : node; }
  FSNode* own_shared(Via via);  // `own` of the shared end node
  // Whether a link waits for the node at `position`.
  static bool awaited(const PendingLinks& pending_links, std::size_t position) {
    return !pending_links.empty() && awaits(pending_links, position);
  }
  static bool awaits(const PendingLinks& pending_links, std::size_t position);  // the scan
  // Inserts `node` under `path` into the map of every var-range node waiting for `position`.
  // Most insertions have no var-range sub-tree and so nothing waiting.
  void link_pending(const CXPath& path, FSNode* node, PendingLinks& pending_links,
                    std::size_t position) {
    if (!pending_links.empty()) link_waiting(path, node, pending_links, position);
  }
  void link_waiting(const CXPath& path, FSNode* node, PendingLinks& pending_links,
                    std::size_t position);  // the work when links are pending
  // The entry that leads to `node` under `path`: with the last segment at a var-range
  // position, where a variable binds it; a constant position is never enumerated.
  static FSEntry entry_for(const CXPath& path, FSNode* node) {
    return {path.identity, path.value->in_var_range ? path.value : nullptr, node};
  }
  // Room the first entry of a map of `node` gets: 3 at the root, where many successors meet,
  // 1 below.
  std::uint32_t first_room(const FSNode& node) const { return &node == &root ? 3 : 1; }

  // Drops every value of a unique position, which is to take a new one. Rare, and kept out of
  // the way of insertion.
  [[gnu::cold, gnu::noinline]] void empty_unique_position(FSMap& map);
  // A var-range sub-tree is stored: its pending links make walks the indexes do not follow,
  // so they are dropped and never built again.
  [[gnu::cold, gnu::noinline]] void store_sub_tree();

  Pool<FSNode> nodes_;  // never moves a node
  FSEntryPool pool_;
  std::size_t node_count_ = 0;
  // Questions build indexes as they go; they never change what the set answers.
  mutable FactIndex index_;
  bool indexable_ = true;       // no var-range sub-tree stored
  bool unique_values_ = false;  // a unique position was stored
  bool dropped_ = false;        // a unique position gave up a value
};

}  // namespace corrax
