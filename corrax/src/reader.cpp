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

}  // namespace

std::uint64_t ReaderCore::NodeHash::operator()(const Node& node) const {
  // (leaf-ness is left to the compare: a name is of leaves or of inner nodes)
  return quick_hash(node.text, reinterpret_cast<std::uintptr_t>(node.parent) ^ node.name.handle());
}

const CXSegment& ReaderCore::segment(std::string_view name, std::string_view text, bool is_leaf) {
  return lexicon.intern(name, text, is_leaf);
}

ReaderCore::LookUp ReaderCore::look_up(const Node& node) const {
  if (const Known* known = nodes_.find(node)) return {*known, 0};
  return {Known{nullptr, 0}, lexicon.prefetch(node.name.view(), node.text, node.is_leaf)};
}

ReaderCore::Known ReaderCore::intern(const LookUp& look_up, const Node& node, Segments above) {
  // a node found stays right even if its slot has been given to another since
  if (look_up.found.segment != nullptr) return look_up.found;
  const CXSegment& s = lexicon.intern(look_up.key, node.name.view(), node.text, node.is_leaf);
  if (above.size() > 1) return {&s, 0};
  const CXSegment* const chain[] = {above.empty() ? &s : above.front(), &s};
  const Known known{&s, path_identity(Segments(chain, above.size() + 1))};
  nodes_.put({node.parent, node.name, node.is_leaf, s.text.view()}, known);
  return known;
}

CXPath ReaderCore::path(Segments chain) {
  if (chain.size() > 2) return CXPath(chain);
  const CXSegment& last = *chain.back();
  const Node node{chain.size() == 2 ? chain.front() : nullptr, last.name, last.is_leaf,
                  last.text.view()};
  const Known& known = nodes_.get(node, [&] { return Known{&last, path_identity(chain)}; });
  return CXPath(chain, known.identity);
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

  // a node is looked up among those remembered at the top and below a top found there; the
  // others, deeper or under a top not found, go to the lexicon
  std::vector<LookUp>& look_ups = look_ups_;
  look_ups.clear();
  const CXSegment* found_top = nullptr;    // the top node's segment, where found
  std::uint32_t child = root.index() + 1;  // the next child of the top node
  for (std::uint32_t i = root.index(); i < end;) {
    const peg::Node node(&tree_, i);
    const bool at_top = i == root.index();
    const bool below_top = i == child;
    if (below_top) child = node.subtree_end();
    const std::string_view text = node.text();
    if (text.empty()) {
      i = node.subtree_end();
      continue;
    }
    const Node read{found_top, lexicon.name_of(node.name()), node.is_leaf(),
                    interned_text(i, text)};
    if (at_top || (below_top && found_top != nullptr)) {
      look_ups.push_back(look_up(read));
      if (at_top) found_top = look_ups.back().found.segment;
    } else {
      look_ups.push_back(
          {Known{nullptr, 0}, lexicon.prefetch(node.name(), read.text, read.is_leaf)});
    }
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
    const Node read{chain.empty() ? nullptr : chain.back(), lexicon.name_of(name), node.is_leaf(),
                    interned_text(i, text)};
    const Known known = intern(*next++, read, chain);
    chain.push_back(known.segment);
    ends.push_back(node.subtree_end());
    if (read.is_leaf || is_var_range_name(name)) {
      paths.push_back(chain.size() <= 2 ? CXPath(chain, known.identity) : CXPath(chain));
    }
    ++i;
  }
  return paths;
}

// As `read_tree` walks such a tree: the look-ups of the leaves first, then the segments. A
// fact has a handful of leaves, so their look-ups are kept on the stack, a batch at a time.
[[gnu::flatten]] void ReaderCore::read_flat(SegmentName top, std::span<const Leaf> leaves,
                                            CXPaths& paths) {
  const CXSegment* chain[] = {&top_segment(top), nullptr};
  constexpr std::size_t batch = 8;
  std::array<LookUp, batch> found;
  for (std::size_t begin = 0; begin < leaves.size(); begin += batch) {
    const std::span<const Leaf> some =
        leaves.subspan(begin, std::min(batch, leaves.size() - begin));
    const auto node = [&](std::size_t i) {
      return Node{chain[0], some[i].name, true, some[i].text};
    };
    for (std::size_t i = 0; i < some.size(); ++i) found[i] = look_up(node(i));
    for (std::size_t i = 0; i < some.size(); ++i) {
      // (the node is made only where it was not found)
      const Known known = found[i].found.segment != nullptr
                              ? found[i].found
                              : intern(found[i], node(i), Segments(chain, 1));
      chain[1] = known.segment;
      paths.push_back(CXPath(chain, known.identity));
    }
  }
}

const CXSegment& ReaderCore::top_segment(SegmentName top) {
  return *tops_.get(top, [&] { return &segment(top.view(), std::string_view(), false); });
}

CXPath ReaderCore::leaf_path(const CXSegment& top, SegmentName name, std::string_view text) {
  const Node node{&top, name, true, text};
  const CXSegment* chain[] = {&top, nullptr};
  const Known known = intern(look_up(node), node, Segments(chain, 1));
  chain[1] = known.segment;
  return CXPath(chain, known.identity);
}

std::string_view Substituted::text(std::string_view unsubstituted, std::string& buffer) const {
  if (!substituted) return unsubstituted;
  if (reread) {
    // the reader's buffer is overwritten by its next substitution
    buffer.assign(*reread);
  } else {
    leaf_text(paths, buffer);
  }
  return buffer;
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
