// The rule set's tree: storing rule references under their antecedents, the climb of a fact,
// and the sharing of varmaps and rule heads.
#include "corrax/src/ruletree.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/hash/hash.h"
#include "corrax/src/canonical.h"
#include "corrax/src/ruletree_internal.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/hash.h"
#include "corrax/src/util/slotcache.h"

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

const CXSegment* bound_value(const HitBindings& bindings, const CXSegment& var) {
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (same_segment(it->first, &var)) return it->second;
  }
  return nullptr;
}

// True when `node` has a successor of any kind: a climb that reaches a node without one only
// reports it, whatever paths are left.
bool has_successors(const RSNode& node) {
  return node.uvar_child.node != nullptr || !node.children.empty() || node.rare;
}

// One fact's climb: where it reports hits, and the bindings on the way to the current node.
class Climb {
 public:
  Climb(const RuleSet& set, const RuleStore& store, RuleSet::HitVisitor visit)
      : set_(set), store_(store), visit_(visit) {}

  // The climb below `node` with the fact's remaining `paths`, reporting hits: the constant
  // successor's first, then the bound variables', then the unbound variable's, then the
  // node's own.
  void climb(const RSNode& node, std::span<const CXPath> paths);

 private:
  // The climb through the unbound-variable successor `next`: its variable binds the fact's
  // segment at the variable's depth.
  void climb_unbound(const RSNode& next, std::span<const CXPath> paths, std::size_t j);
  // Reports `node` when it is an end, with the bindings so far.
  void report(const RSNode& node) {
    if (node.end()) visit_(RuleRefs(store_, node.rules), {bindings_.data(), bindings_.size()});
  }

  const RuleSet& set_;
  const RuleStore& store_;
  RuleSet::HitVisitor visit_;
  HitBindings bindings_;  // of the variables met on the walk to the current node, in order
};

void Climb::climb_unbound(const RSNode& next, std::span<const CXPath> paths, std::size_t j) {
  const CXPath& fact_path = paths[j];
  const std::size_t length = next.length;
  if (length > fact_path.segments.size()) return;
  bindings_.emplace_back(next.value, fact_path.segments[length - 1]);
  // most variables end their antecedent: nothing below them to match the rest against
  if (has_successors(next)) {
    climb(next, paths.subspan(j + skip_count(paths, j, length)));
  } else {
    report(next);
  }
  bindings_.pop_back();
}

void Climb::climb(const RSNode& node, std::span<const CXPath> paths) {
  std::size_t j = 0;
  while (j < paths.size() && !is_relevant(paths[j])) ++j;
  if (j < paths.size()) {
    const CXPath& fact_path = paths[j];
    if (const RSNode* next = node.get_child(fact_path)) {
      if (has_successors(*next)) {
        climb(*next, paths.subspan(j + 1));
      } else {
        report(*next);
      }
    }
    // every variable seen before whose binding is the fact's segment at its depth: two of them
    // may be bound to the same value, and each leads to rules of its own
    if (node.rare) {
      for (const RSNode* next : set_.vchildren(node)) {
        const std::size_t length = next->length;
        if (length > fact_path.segments.size()) continue;
        const CXSegment* bound = bound_value(bindings_, *next->value);
        if (bound == nullptr || !same_segment(bound, fact_path.segments[length - 1])) continue;
        climb(*next, paths.subspan(j + skip_count(paths, j, length)));
      }
    }
    if (node.uvar_child.node != nullptr) {
      climb_unbound(*node.uvar_child.node, paths, j);
      if (node.rare) {
        for (const RSNode* older : set_.displaced(node)) climb_unbound(*older, paths, j);
      }
    }
  }
  report(node);
}

}  // namespace

// ---- the store of rule references

SharedMatching::SharedMatching() {
  static const Matching none;
  matching_ = &none;
}

// The cells of the rule references a set stores, and what they share. A cell is a few 64-bit
// words, numbered by a 32-bit index: one with the index of the next cell in its node's ring
// and the index of its head, then the values of the reference's bindings, one word each, in
// the order of the head's variables. A reference with more bindings than that keeps its
// matching whole, whose copies share their bindings, and its cell the matching's number:
// values one by one would cost a long rule's references the square of its length. Cells lie
// in chunks that never move, each cell within one chunk; index 0 is no cell. The store lives
// in its set's tree, which never moves, so the views of its lists and the hashers of its
// indexes keep pointing at it when the set moves.
class RuleStore {
 public:
  RuleStore();
  RuleStore(const RuleStore&) = delete;
  RuleStore& operator=(const RuleStore&) = delete;

  // Appends the reference of `rule` with `varmap` to `list`. REQUIRES: the varmap shared by
  // this store (or the empty one).
  void append(RuleList& list, const CXRule& rule, SharedMatching varmap);
  // The reference in `cell`, rebuilt.
  RuleRef ref(std::uint32_t cell) const;
  // The rule of the reference in `cell` with `bindings` bound through its varmap.
  CXRule bound(std::uint32_t cell, std::span<const Matching::Entry> bindings) const;
  // The cell after `cell` in its ring.
  std::uint32_t next(std::uint32_t cell) const {
    return static_cast<std::uint32_t>(*word(cell) >> 32);
  }

  SharedMatching share(const Matching& varmap);

 private:
  // References with more bindings keep their matching whole.
  static constexpr std::size_t max_values = 4;
  // The rule's own variables a reference binds, in the order of its bindings.
  struct Variables {
    std::size_t size = 0;
    std::array<const CXSegment*, max_values> vars{};  // the first `size`

    friend bool operator==(const Variables& a, const Variables& b) = default;
    template <typename H>
    friend H AbslHashValue(H h, const Variables& v) {
      return H::combine(std::move(h), v.size, v.vars);
    }
  };

  // What references to the same rule at the same antecedent have in common.
  struct RuleHead {
    const RuleBody* body;
    SharedMatching varmap;
    const Variables* variables;  // kept once for every equal list; null: matching kept whole
    std::uint32_t current;
    bool fact_absent;

    friend bool operator==(const RuleHead& a, const RuleHead& b) {
      return a.body == b.body && &*a.varmap == &*b.varmap && a.variables == b.variables &&
             a.current == b.current && a.fact_absent == b.fact_absent;
    }
  };

  static constexpr std::size_t chunk_words = std::size_t{1} << 13;  // 64 KiB

  std::uint64_t* word(std::uint32_t index) const {
    return &chunks_[index / chunk_words][index % chunk_words];
  }
  // `n` new words in one chunk, and the index of the first. Stops when the indexes run out.
  struct Words {
    std::uint64_t* words;
    std::uint32_t index;
  };
  Words allocate(std::size_t n);
  // Starts a new chunk, the rest of the last one left unused.
  void add_chunk();

  // A rule's bindings, read once: a matching counts them as it is asked.
  using Bindings = std::span<const Matching::Entry>;
  // The set's one head for `rule`, at its antecedent with `bindings` and `varmap`, made if new,
  // and its index.
  struct HeadAt {
    const RuleHead* head;
    std::uint32_t index;
  };
  HeadAt head_of(const CXRule& rule, SharedMatching varmap, Bindings bindings);
  // The set's one copy of the variables of `bindings`, in its order, or null when it has more
  // than max_values.
  const Variables* variables_of(Bindings bindings);
  // True when `variables` is what `variables_of(bindings)` gives.
  static bool binds_in_order(const Variables* variables, Bindings bindings);

  std::vector<std::unique_ptr<std::uint64_t[]>> chunks_;
  std::size_t size_ = 0;           // words handed out, counting those skipped at chunk ends
  std::size_t left_ = 0;           // words left in the last chunk
  std::uint64_t* free_ = nullptr;  // the first of them
  Pool<Matching> whole_;           // the bindings of references with many

  // Heads by index, found by their fields.
  struct HeadHash {
    using is_transparent = void;
    const Pool<RuleHead>* heads;
    std::size_t operator()(std::uint32_t i) const { return (*this)((*heads)[i]); }
    std::size_t operator()(const RuleHead& h) const;
  };
  struct HeadEq {
    using is_transparent = void;
    const Pool<RuleHead>* heads;
    const RuleHead& head(std::uint32_t i) const { return (*heads)[i]; }
    const RuleHead& head(const RuleHead& h) const { return h; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return head(a) == head(b);
    }
  };
  Pool<RuleHead> heads_;
  absl::flat_hash_set<std::uint32_t, HeadHash, HeadEq> head_index_{0, HeadHash{&heads_},
                                                                   HeadEq{&heads_}};
  const RuleHead* last_head_ = nullptr;  // what `head_of` found last, and its index
  std::uint32_t last_index_ = 0;

  // Hashes and compares variable lists by their segment records, in order.
  struct SameVariables {
    std::size_t operator()(const Variables* v) const { return absl::HashOf(*v); }
    bool operator()(const Variables* a, const Variables* b) const { return *a == *b; }
  };
  Pool<Variables> variables_;
  absl::flat_hash_set<const Variables*, SameVariables, SameVariables> variables_index_;

  // Hashes and compares kept matchings by their bindings, in any order, segments by address.
  struct SameBindings {
    std::size_t operator()(const Matching* m) const;
    bool operator()(const Matching* a, const Matching* b) const;
  };
  Pool<Matching> varmaps_;
  absl::flat_hash_set<const Matching*, SameBindings, SameBindings> varmap_index_;
};

RuleStore::RuleStore() { allocate(1); }  // index 0 is no cell

RuleStore::Words RuleStore::allocate(std::size_t n) {
  // a cell does not straddle two chunks
  if (n > left_) add_chunk();
  const Words got{free_, static_cast<std::uint32_t>(size_)};
  free_ += n;
  size_ += n;
  left_ -= n;
  return got;
}

void RuleStore::add_chunk() {
  size_ = chunks_.size() * chunk_words;
  if (size_ + chunk_words > std::size_t{1} << 32) fail("too many rule references");
  free_ = chunks_.emplace_back(new std::uint64_t[chunk_words]).get();
  left_ = chunk_words;
}

void RuleStore::append(RuleList& list, const CXRule& rule, SharedMatching varmap) {
  const Matching& matched = rule.matched;
  const Bindings bindings(matched.begin(), matched.size());
  const HeadAt head = head_of(rule, varmap, bindings);
  Words cell;
  if (head.head->variables != nullptr) {
    cell = allocate(1 + bindings.size());
    for (std::size_t i = 0; i < bindings.size(); ++i) {
      cell.words[1 + i] = reinterpret_cast<std::uintptr_t>(bindings[i].second);
    }
  } else {
    cell = allocate(2);
    cell.words[1] = whole_.size();
    whole_.make(matched);
  }
  // the new cell goes after the tail, and so before the first
  std::uint32_t first = cell.index;
  if (!list.empty()) {
    std::uint64_t& tail = *word(list.tail_);
    first = static_cast<std::uint32_t>(tail >> 32);
    tail = std::uint64_t{cell.index} << 32 | (tail & 0xFFFFFFFF);
  }
  cell.words[0] = std::uint64_t{first} << 32 | head.index;
  list.tail_ = cell.index;
}

RuleRef RuleStore::ref(std::uint32_t cell) const {
  const RuleHead& head = heads_[static_cast<std::uint32_t>(*word(cell))];
  return {bound(cell, {}), head.varmap};
}

CXRule RuleStore::bound(std::uint32_t cell, std::span<const Matching::Entry> bindings) const {
  const std::uint64_t* words = word(cell);
  const RuleHead& head = heads_[static_cast<std::uint32_t>(*words)];
  Matching matched;
  if (head.variables == nullptr) {
    matched = whole_[words[1]];
  } else {
    const Variables& variables = *head.variables;
    matched.reserve(variables.size + bindings.size());
    // the variables were the keys of one matching: none is bound twice
    for (std::size_t i = 0; i < variables.size; ++i) {
      matched.append_unbound(*variables.vars[i], *reinterpret_cast<const CXSegment*>(words[1 + i]));
    }
  }
  add_real_bindings(bindings, *head.varmap, matched);
  return CXRule(head.body, head.current, head.fact_absent, std::move(matched));
}

bool RuleStore::binds_in_order(const Variables* variables, Bindings bindings) {
  if (variables == nullptr) return bindings.size() > max_values;
  if (variables->size != bindings.size()) return false;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    if (variables->vars[i] != bindings[i].first) return false;
  }
  return true;
}

RuleStore::HeadAt RuleStore::head_of(const CXRule& rule, SharedMatching varmap, Bindings bindings) {
  // a rule's references are mostly stored one after the other
  const RuleHead* last = last_head_;
  if (last != nullptr && last->body == rule.body_ && last->current == rule.current_ &&
      last->fact_absent == rule.fact_absent_ && &*last->varmap == &*varmap &&
      binds_in_order(last->variables, bindings)) {
    return {last, last_index_};
  }
  const RuleHead wanted{rule.body_, varmap, variables_of(bindings), rule.current_,
                        rule.fact_absent_};
  // one probe finds the head or the place of a new one
  last_index_ = *head_index_.lazy_emplace(wanted, [&](const auto& construct) {
    const auto index = static_cast<std::uint32_t>(heads_.size());
    heads_.make(wanted);
    construct(index);
  });
  last_head_ = &heads_[last_index_];
  return {last_head_, last_index_};
}

const RuleStore::Variables* RuleStore::variables_of(Bindings bindings) {
  if (bindings.size() > max_values) return nullptr;
  Variables wanted;
  for (const auto& [var, value] : bindings) wanted.vars[wanted.size++] = var;
  const auto it = variables_index_.find(&wanted);
  if (it != variables_index_.end()) return *it;
  const Variables* kept = variables_.make(std::move(wanted));
  variables_index_.insert(kept);
  return kept;
}

std::size_t RuleStore::HeadHash::operator()(const RuleHead& h) const {
  // the addresses tell heads apart; one multiplication spreads them over the bits
  const auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  const std::uint64_t key = address(h.body) ^ (address(&*h.varmap) << 1) ^
                            (address(h.variables) << 2) ^
                            (std::uint64_t{h.current} << 1 | (h.fact_absent ? 1 : 0));
  return static_cast<std::size_t>(key * 0x9e3779b97f4a7c15);
}

SharedMatching RuleStore::share(const Matching& varmap) {
  const auto it = varmap_index_.find(&varmap);
  if (it != varmap_index_.end()) return SharedMatching(*it);
  const Matching* kept = varmaps_.make(varmap);
  varmap_index_.insert(kept);
  return SharedMatching(kept);
}

std::size_t RuleStore::SameBindings::operator()(const Matching* m) const {
  // a sum of the bindings' hashes does not depend on their order
  std::size_t h = m->size();
  for (const auto& [key, value] : *m) h += absl::HashOf(key, value);
  return h;
}

bool RuleStore::SameBindings::operator()(const Matching* a, const Matching* b) const {
  // a matching counts its bindings as it is asked: each range is taken once
  const Matching::Entry* const b_first = b->begin();
  const Matching::Entry* const b_last = b->end();
  const Matching::Entry* const a_first = a->begin();
  const Matching::Entry* const a_last = a->end();
  if (a_last - a_first != b_last - b_first) return false;
  return std::all_of(a_first, a_last, [b_first, b_last](const Matching::Entry& e) {
    return std::find(b_first, b_last, e) != b_last;
  });
}

RuleRef RuleRefs::Iterator::operator*() const { return store_->ref(cell_); }

CXRule RuleRefs::Iterator::bound(std::span<const Matching::Entry> bindings) const {
  return store_->bound(cell_, bindings);
}

RuleRefs::Iterator& RuleRefs::Iterator::operator++() {
  cell_ = cell_ == last_ ? 0 : store_->next(cell_);
  return *this;
}

RuleRefs::Iterator RuleRefs::begin() const {
  return tail_ == 0 ? end() : Iterator(store_, store_->next(tail_), tail_);
}

// ---- nodes

const RSMap::Table& RSMap::table() const {
  static const Table none;
  return table_ == nullptr ? none : *table_;
}

void RSMap::reserve(std::size_t room, Pool<Table>& tables) {
  if (room == 0) return;
  if (table_ == nullptr) table_ = tables.make();
  table_->reserve(room);
}

void RSMap::emplace(RSNode* node, Pool<Table>& tables) {
  if (table_ == nullptr) table_ = tables.make();
  table_->insert(node);
}

// ---- RuleSet

namespace {

// The antecedents indexed lately, each by the identities of its relevant paths before
// renaming, with the node they lead to and the set's varmap of their renaming: partial
// rules index a few antecedents over and over, and each is renamed and walked once. Only
// antecedents whose renaming swaps last segments are kept (every path a leaf, no variable
// above one), whose renamed paths follow from the identities.
constexpr std::size_t recent_length = 4;  // relevant paths at most
struct RecentKey {
  std::array<std::uint64_t, recent_length> identities{};
  std::size_t size = 0;  // 0: no key

  friend bool operator==(const RecentKey& a, const RecentKey& b) = default;
};
struct RecentHash {
  std::uint64_t operator()(const RecentKey& key) const {
    std::uint64_t h = key.size;
    for (const std::uint64_t identity : key.identities) h = fold_spread(h, identity);
    return h;
  }
};
struct Recent {
  RSNode* end = nullptr;
  SharedMatching varmap;
};
// The renamings of the antecedents kept lately, with the set's varmap of each: an
// antecedent new to `recent_` mostly has the variables of one before it (each iteration of
// the benchmark brings new relations, not new variables).
struct KnownRenaming {
  LeafRenaming renaming;
  SharedMatching varmap;
};
struct RenamingHash {
  std::uint64_t operator()(const LeafRenaming& renaming) const { return renaming.hash(); }
};
}  // namespace

// The set's tree and store: what the set owns, where it never moves.
class RuleSet::Tree {
 public:
  explicit Tree(const CXPath& root_path);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  void index_rule(CXPaths&& paths, const CXRule& rule, ReaderCore& reader);
  void follow_and_create_paths(CXPaths&& paths, RuleRef ref);
  const RSMap& vchildren(const RSNode& node) const;
  std::span<RSNode* const> displaced(const RSNode& node) const;
  std::size_t node_count() const { return nodes_.size(); }

  RSNode root;
  RuleStore store;

 private:
  // The node `paths` lead to from the root, made with the nodes missing.
  RSNode& follow_and_create(const CXPaths& paths);

  // The antecedents indexed lately (RecentKey), with the node they lead to and the set's
  // varmap of their renaming.
  // The key of `paths`, or none when they have another shape or more relevant paths.
  static RecentKey recent_key(const CXPaths& paths);
  // Renames `paths`, an antecedent `recent_` keeps, and returns the set's varmap of it.
  SharedMatching rename_kept(CXPaths& paths, ReaderCore& reader);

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

  Pool<RSNode> nodes_;
  Pool<RSMap::Table> tables_;
  absl::flat_hash_map<const RSNode*, RareSuccessors> rare_;
  SlotCache<RecentKey, Recent, 256, RecentHash> recent_;
  SlotCache<LeafRenaming, KnownRenaming, 8, RenamingHash> renamings_;
};

RuleSet::Tree::Tree(const CXPath& root_path) : root(root_path) {
  // the root has constant successors in most rule sets: its table is made at once
  root.children.reserve(3, tables_);
}

RuleSet::RuleSet(const CXPath& root_path) : tree_(std::make_unique<Tree>(root_path)) {}
RuleSet::RuleSet(RuleSet&&) noexcept = default;
RuleSet& RuleSet::operator=(RuleSet&&) noexcept = default;
RuleSet::~RuleSet() = default;

void RuleSet::index_rule(CXPaths&& paths, const CXRule& rule, ReaderCore& reader) {
  tree_->index_rule(std::move(paths), rule, reader);
}
void RuleSet::follow_and_create_paths(CXPaths&& paths, RuleRef ref) {
  tree_->follow_and_create_paths(std::move(paths), std::move(ref));
}
SharedMatching RuleSet::share(const Matching& varmap) { return tree_->store.share(varmap); }
const RSNode& RuleSet::root() const { return tree_->root; }
RuleRefs RuleSet::rules_at(const RSNode& node) const { return RuleRefs(tree_->store, node.rules); }
const RSMap& RuleSet::vchildren(const RSNode& node) const { return tree_->vchildren(node); }
std::span<RSNode* const> RuleSet::displaced(const RSNode& node) const {
  return tree_->displaced(node);
}
std::size_t RuleSet::node_count() const { return tree_->node_count(); }

const RSMap& RuleSet::Tree::vchildren(const RSNode& node) const {
  static const RSMap none;
  return node.rare ? rare_.at(&node).vchildren : none;
}

std::span<RSNode* const> RuleSet::Tree::displaced(const RSNode& node) const {
  if (!node.rare) return {};
  const std::vector<RSNode*>& older = rare_.at(&node).displaced;
  return {older.data(), older.size()};
}

RuleSet::Tree::RareSuccessors& RuleSet::Tree::rare_of(RSNode& node) {
  node.rare = 1;
  return rare_[&node];
}

RSNode* RuleSet::Tree::slot_holder(const RSNode& node, std::uint64_t identity) const {
  RSNode* holder = node.uvar_child.node;
  if (holder != nullptr && holder->identity == identity) return holder;
  for (RSNode* older : displaced(node)) {
    if (older->identity == identity) return older;
  }
  return nullptr;
}

void RuleSet::Tree::occupy(RSNode& node, RSNode* next) {
  if (node.uvar_child.node != nullptr) {
    rare_of(node).displaced.push_back(node.uvar_child.node);
  }
  node.uvar_child.node = next;
}

RecentKey RuleSet::Tree::recent_key(const CXPaths& paths) {
  RecentKey key;
  for (const CXPath& path : paths) {
    if (!renames_last_segment_only(path)) return {};
    if (path.value->is_empty) continue;
    if (key.size == recent_length) return {};
    key.identities[key.size++] = path.identity;
  }
  return key;
}

void RuleSet::Tree::index_rule(CXPaths&& paths, const CXRule& rule, ReaderCore& reader) {
  const RecentKey key = recent_key(paths);
  if (key.size == 0) {
    SharedMatching varmap = store.share(rename_to_canonical(paths, reader));
    store.append(follow_and_create(paths).rules, rule, varmap);
    return;
  }
  // equal identities are equal paths to the tree, and of equal variables: the renaming and
  // the node they led to last time stand
  const Recent& recent = recent_.get(key, [&] {
    const SharedMatching varmap = rename_kept(paths, reader);  // renamed, then walked
    return Recent{&follow_and_create(paths), varmap};
  });
  store.append(recent.end->rules, rule, recent.varmap);
}

SharedMatching RuleSet::Tree::rename_kept(CXPaths& paths, ReaderCore& reader) {
  LeafRenaming renaming(paths);  // has a key: the antecedent renames by swapping last segments
  if (const KnownRenaming* known = renamings_.find(renaming)) {
    known->renaming.rename_again(paths);
    return known->varmap;
  }
  const SharedMatching varmap = store.share(renaming.rename(paths, reader));
  return renamings_.put(renaming, KnownRenaming{renaming, varmap}).varmap;
}

void RuleSet::Tree::follow_and_create_paths(CXPaths&& paths, RuleRef ref) {
  store.append(follow_and_create(paths).rules, ref.rule, ref.varmap);
}

RSNode& RuleSet::Tree::follow_and_create(const CXPaths& paths) {
  absl::InlinedVector<const CXSegment*, 4> seen;  // variables met on the walk
  RSNode* node = &root;
  std::size_t i = 0;
  // walk down while the nodes exist
  for (; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    if (!is_relevant(path)) continue;
    RSNode* next;
    if (path.value->is_var) {
      next = node->rare ? vchildren(*node).find(path.identity) : nullptr;
      if (next == nullptr) {
        next = slot_holder(*node, path.identity);
        if (next != nullptr) seen.push_back(path.value);
      }
    } else {
      next = node->get_child(path);
    }
    if (next == nullptr) break;
    node = next;
  }
  // create the rest, from the path not found
  for (; i < paths.size(); ++i) {
    if (!is_relevant(paths[i])) continue;
    const CXSegment* last = paths[i].value;
    RSNode* created = nodes_.make(paths[i]);
    if (!last->is_var) {
      node->children.emplace(created, tables_);
    } else if (std::any_of(seen.begin(), seen.end(),
                           [last](const CXSegment* s) { return same_segment(s, last); })) {
      rare_of(*node).vchildren.emplace(created, tables_);
    } else {
      seen.push_back(last);
      occupy(*node, created);
    }
    node = created;
  }
  return *node;
}

RuleHits RuleSet::query_paths(const CXPaths& paths) const {
  RuleHits results;
  query_paths(paths, [&results](RuleRefs rules, std::span<const Matching::Entry> bindings) {
    results.push_back({rules, HitBindings(bindings.begin(), bindings.end())});
  });
  return results;
}

void RuleSet::query_paths(const CXPaths& paths, HitVisitor visit) const {
  Climb(*this, tree_->store, visit)
      .climb(tree_->root, std::span<const CXPath>(paths.data(), paths.size()));
}

}  // namespace corrax
