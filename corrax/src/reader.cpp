// The fact reader's caches of segments and path identities, and its walk of a parse tree.
#include "corrax/src/reader.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "corrax/src/util/failure.h"
#include "corrax/src/util/visible.h"

namespace corrax {
namespace {

// A quick 64-bit mix of a few words; not SipHash: only for choosing a slot.
inline std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h ^= word;
  h *= 0x9e3779b97f4a7c15ULL;
  return h ^ (h >> 29);
}

std::uint64_t quick_hash(std::string_view text, std::uint64_t seed) {
  std::uint64_t h = mix(seed, text.size());
  const char* p = text.data();
  const std::size_t n = text.size();
  const auto load = [p]<class Word>(std::size_t at) {
    Word word;
    std::memcpy(&word, p + at, sizeof word);
    return static_cast<std::uint64_t>(word);
  };
  // the words that cover the text, the last ones overlapping those before them (the size
  // is mixed in, so texts that overlap alike still differ)
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 < n; at += 8) h = mix(h, load.operator()<std::uint64_t>(at));
    return mix(h, load.operator()<std::uint64_t>(n - 8));
  }
  if (n >= 4) {
    return mix(h, load.operator()<std::uint32_t>(0) << 32 | load.operator()<std::uint32_t>(n - 4));
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word = word << 8 | static_cast<unsigned char>(p[i]);
  return mix(h, word);
}

// Whether a node of rule `name` stands in a var-range position.
bool is_var_range_name(std::string_view name) { return name.substr(0, 2) == "v_"; }

// The quick hash that chooses a triple's slot. Names come from a grammar's table, so their
// address stands for them.
std::uint64_t slot_hash(std::string_view name, std::string_view text, bool is_leaf) {
  return quick_hash(text, mix(reinterpret_cast<std::uintptr_t>(name.data()), is_leaf ? 1 : 2));
}

}  // namespace

inline const CXSegment* ReaderCore::held(std::uint64_t h, std::string_view name,
                                         std::string_view text, bool is_leaf) const {
  const SegmentSlot& slot = segments_[h & (slots - 1)];
  const CXSegment* s = slot.segment;
  if (s != nullptr && slot.hash == h && s->is_leaf == is_leaf && s->text == text &&
      s->name == name) {
    return s;
  }
  return nullptr;
}

const CXSegment& ReaderCore::remember(std::uint64_t h, std::uint64_t key, std::string_view name,
                                      std::string_view text, bool is_leaf) {
  const CXSegment& interned = lexicon.intern(key, name, text, is_leaf);
  SegmentSlot& slot = segments_[h & (slots - 1)];
  slot.segment = &interned;
  slot.hash = h;
  return interned;
}

const CXSegment& ReaderCore::segment(std::string_view name, std::string_view text, bool is_leaf) {
  const std::uint64_t h = slot_hash(name, text, is_leaf);
  if (const CXSegment* s = held(h, name, text, is_leaf)) return *s;
  return remember(h, Lexicon::calculate_hash(name, text, is_leaf), name, text, is_leaf);
}

ReaderCore::LookUp ReaderCore::look_up(std::string_view name, std::string_view text,
                                       bool is_leaf) const {
  const std::uint64_t h = slot_hash(name, text, is_leaf);
  if (const CXSegment* s = held(h, name, text, is_leaf)) return {s, h, 0};
  return {nullptr, h, lexicon.prefetch(name, text, is_leaf)};
}

CXPath ReaderCore::path(Segments chain) {
  const std::size_t prefix_size = chain.size() - 1;
  if (prefix_size > max_prefix) return CXPath(chain);
  // the identity depends on every segment's name and the last one's text: remember it by the
  // last segment record and the names before it
  std::array<SegmentName, max_prefix> prefix{};
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(chain.back());
  for (std::size_t i = 0; i < prefix_size; ++i) {
    prefix[i] = chain[i]->name;
    h = mix(h, prefix[i].handle());
  }
  IdentitySlot& slot = identities_[mix(h, prefix_size) & (slots - 1)];
  if (slot.last != chain.back() || slot.prefix_size != prefix_size || slot.prefix != prefix) {
    slot.last = chain.back();
    slot.prefix_size = prefix_size;
    slot.prefix = prefix;
    slot.identity = path_identity(chain);
  }
  return CXPath(chain, slot.identity);
}

// The walk of a fact's parse tree, in two loops over its nodes in pre-order (the order of
// the tree's buffer): the look-ups of all its nodes first, so that the lexicon's lookups of
// new segments are all started before the first one is needed; then the segments interned
// in the same order, on one chain and one list for the whole tree. The chain holds the
// segments of the node's ancestors: it grows by each node's segment and gives it up where the
// node's sub-tree ends. A node with an empty span is passed over with its sub-tree (whose
// spans lie within it). Every call the walk makes is inlined into it (the slot look-ups,
// the lexicon's interning and keys, the path identities): a fact's handful of nodes made a
// call of each per node, where the work itself is often a compare or two.
[[gnu::flatten]] CXPaths ReaderCore::read_tree(std::string_view missing) {
  const peg::Nodes top = tree_.top();
  if (top.empty()) fail(missing, ErrorKind::fact);
  const peg::Node root = top.front();
  const std::uint32_t end = root.subtree_end();
  // The top node spans the whole fact, but when it is an inner node outside var range its
  // text is never read: no variable takes its place, so nothing binds it and no substitution
  // writes it; identities take its name only; and it is the one node at its depth, so the
  // paths of a fact, which all begin with it, agree on it whatever it holds. Interned with an
  // empty text, it is one segment for every fact of its rule, and reading a fact stores no
  // copy of the fact, nor hashes it whole.
  const bool anonymous_top = !root.is_leaf() && !is_var_range_name(root.name());
  const auto interned_text = [&](std::uint32_t i, std::string_view text) {
    return i == root.index() && anonymous_top ? std::string_view() : text;
  };

  std::vector<LookUp>& look_ups = look_ups_;
  look_ups.clear();
  for (std::uint32_t i = root.index(); i < end;) {
    const peg::Node node(&tree_, i);
    const std::string_view text = node.text();
    if (text.empty()) {
      i = node.subtree_end();
      continue;
    }
    look_ups.push_back(look_up(node.name(), interned_text(i, text), node.is_leaf()));
    ++i;
  }

  const LookUp* next = look_ups.data();
  std::vector<const CXSegment*>& chain = chain_;
  std::vector<std::uint32_t>& ends = ends_;
  chain.clear();
  ends.clear();
  CXPaths paths;
  for (std::uint32_t i = root.index(); i < end;) {
    const peg::Node node(&tree_, i);
    while (!ends.empty() && ends.back() <= i) {
      ends.pop_back();
      chain.pop_back();
    }
    const std::string_view text = node.text();
    if (text.empty()) {
      i = node.subtree_end();
      continue;
    }
    const std::string_view name = node.name();
    const bool leaf = node.is_leaf();
    chain.push_back(&intern(*next++, name, interned_text(i, text), leaf));
    ends.push_back(node.subtree_end());
    if (leaf || is_var_range_name(name)) paths.push_back(path(chain));
    ++i;
  }
  return paths;
}

// As `read_tree` walks such a tree: the look-ups of the leaves first, then the segments. A
// leaf found among the flat slots comes with its path's identity; the others are looked up
// as `read_tree` looks up a node, and remembered. A fact has a handful of leaves, so their
// look-ups are kept on the stack, a batch at a time.
[[gnu::flatten]] void ReaderCore::read_flat(SegmentName top, std::span<const Leaf> leaves,
                                            CXPaths& paths) {
  // the top node with an empty text, as `read_tree` interns it; facts of one rule in a row
  if (flat_top_ == nullptr || flat_top_name_ != top) {
    flat_top_ = &segment(top, std::string_view(), false);
    flat_top_name_ = top;
  }
  const CXSegment* chain[] = {flat_top_, nullptr};
  const std::uint64_t seed = reinterpret_cast<std::uintptr_t>(chain[0]);
  struct Found {
    std::uint64_t hash;
    const CXSegment* leaf;  // null: not in its flat slot, see look_up
    std::uint64_t identity;
    LookUp look_up;
  };
  constexpr std::size_t batch = 8;
  std::array<Found, batch> found;
  for (std::size_t begin = 0; begin < leaves.size(); begin += batch) {
    const std::span<const Leaf> some =
        leaves.subspan(begin, std::min(batch, leaves.size() - begin));
    for (std::size_t i = 0; i < some.size(); ++i) {
      const Leaf& leaf = some[i];
      Found& f = found[i];
      f.hash = quick_hash(leaf.text, mix(leaf.name.handle(), seed));
      const FlatSlot& slot = flat_[f.hash & (slots - 1)];
      if (slot.hash == f.hash && slot.top == chain[0] && slot.leaf->name == leaf.name &&
          slot.leaf->text == leaf.text) {
        f.leaf = slot.leaf;
        f.identity = slot.identity;
      } else {
        f.leaf = nullptr;
        f.look_up = look_up(leaf.name, leaf.text, true);
      }
    }
    for (std::size_t i = 0; i < some.size(); ++i) {
      const Found& f = found[i];
      if (f.leaf != nullptr) {
        chain[1] = f.leaf;
        paths.push_back(CXPath(chain, f.identity));
        continue;
      }
      chain[1] = &intern(f.look_up, some[i].name, some[i].text, true);
      const CXPath& made = paths.emplace_back(path(chain));
      flat_[f.hash & (slots - 1)] = {chain[0], chain[1], f.hash, made.identity};
    }
  }
}

std::string Substituted::text(std::string_view unsubstituted) const {
  if (!substituted) return std::string(unsubstituted);
  if (reread) return std::string(*reread);
  return substitute_paths_to_string(paths, Matching());
}

CXPaths ReaderCore::read(Parse parse, std::string_view text) {
  if (parse(text, tree_)) fail("fact pairset", ErrorKind::fact);
  return read_tree("fact pair");
}

std::pair<CXPaths, std::string_view> ReaderCore::reread(Parse parse, const CXPaths& paths,
                                                        const Matching& matching) {
  substitute_paths_to_string(paths, matching, rebuilt_);
  if (auto error = parse(rebuilt_, tree_)) {
    fail(fmt::format("This substituted fact does not parse: {}\n\nerr: {}", visible_quote(rebuilt_),
                     peg::to_string(*error)),
         ErrorKind::fact);
  }
  return {read_tree("2nd fact pair"), rebuilt_};
}

}  // namespace corrax
