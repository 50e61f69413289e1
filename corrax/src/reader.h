// The fact reader: turns the text of one fact into its path list (one path per leaf node and
// per node whose rule name begins with "v_", in depth-first order), interning one segment
// per parse node in the shared lexicon, and applies a matching to a fact by rebuilding its
// text with the variables replaced and reading that text again. A fact's top node, when it
// is neither a leaf nor in var range, is interned with an empty text: one segment for every
// fact of its rule (its text is never read, see `read_tree`), so that a fact read or derived
// leaves nothing of its own in the lexicon but its new words. A fact language plugs in
// its grammar and, where it knows in advance what parsing gives, shortcuts that build the
// paths directly: of a plain fact text, and of a fact with a matching applied (see
// `FactLanguage`).
//
// Reading costs little the second time. The reader remembers the segment interned for a
// parse node and the identity of the path that ends in it, direct-mapped in a fixed number
// of slots (it never grows; a miss falls back to the lexicon and SipHash), both at once for
// the leaves of flat facts, and the readings of recent cached texts by address. It looks up all the
// nodes of a fact before it interns them, so that the lexicon's cache misses for new segments
// overlap. Invariant: what the reader remembers is exactly what the lexicon and `path_identity`
// give, so a fact read from a text and the same fact reached by substitution have equal segments.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/peg.h"
#include "corrax/src/segment.h"
#include "corrax/src/util/cachedtext.h"
#include "corrax/src/util/slotcache.h"

namespace corrax {

// A fact after substitution: its paths. Its text is written only when asked for: most derived
// facts are never shown.
struct Substituted {
  CXPaths paths;
  bool substituted = false;  // the matching was not empty
  // The rebuilt text where it was read again, in the reader's buffer until its next
  // substitution; absent where the language built the paths directly.
  std::optional<std::string_view> reread;

  // The fact's text: `unsubstituted`, the text the paths were read from, when the matching was
  // empty; else the rebuilt text, which paths built directly hold leaf by leaf, made in
  // `buffer` (cleared first) and valid while it is.
  std::string_view text(std::string_view unsubstituted, std::string& buffer) const;
  std::string text(std::string_view unsubstituted) const {
    std::string buffer;
    return std::string(text(unsubstituted, buffer));
  }
};

// The part of every reader that does not depend on its language: the lexicon, and segments
// and paths made as a reading makes them, for a language's shortcut and for renaming.
class ReaderCore {
 public:
  explicit ReaderCore(Lexicon& shared) : lexicon(shared) {}
  ReaderCore(const ReaderCore&) = delete;
  ReaderCore& operator=(const ReaderCore&) = delete;

  Lexicon& lexicon;

  // The segment the lexicon interns for (name, text, is_leaf).
  const CXSegment& segment(std::string_view name, std::string_view text, bool is_leaf);
  // The path over `chain`: its identity remembered for a chain of the top node or it and a
  // child, as reading remembers them.
  CXPath path(Segments chain);

  // A leaf of a fact read without its grammar: the leaf's rule name and its text.
  struct Leaf {
    SegmentName name;
    std::string_view text;
  };
  // Appends the paths that reading gives a fact whose tree is one node of rule `top`, neither a
  // leaf nor in var range, over `leaves` in order. REQUIRES: no leaf text is empty.
  void read_flat(SegmentName top, std::span<const Leaf> leaves, CXPaths& paths);
  // The path that reading gives a leaf of rule `name` over `text` just below the top node
  // `top`. REQUIRES: `text` is not empty.
  CXPath leaf_path(const CXSegment& top, SegmentName name, std::string_view text);

 protected:
  using Parse = std::optional<peg::ParseError> (*)(std::string_view text, peg::Tree& tree);
  // The paths of the fact `text` parsed by `parse`; fails with "fact pairset" when the text
  // does not parse.
  CXPaths read(Parse parse, std::string_view text);
  // The paths of the fact `paths` rebuilt with `matching` applied and read again by `parse`,
  // and the rebuilt text (in a buffer reused by the next call). Stops when it does not parse.
  std::pair<CXPaths, std::string_view> reread(Parse parse, const CXPaths& paths,
                                              const Matching& matching);

 private:
  // A node as the reader meets it: under its parent's segment (null for a fact's top node),
  // its rule name, whether it is a leaf and its text. A remembered node's text is the
  // lexicon's, which lasts as the reader.
  struct Node {
    const CXSegment* parent = nullptr;
    SegmentName name;
    bool is_leaf = false;
    std::string_view text;
    friend bool operator==(const Node& a, const Node& b) {
      return a.parent == b.parent && a.name == b.name && a.is_leaf == b.is_leaf &&
             same_text(a.text, b.text);
    }
  };
  // What reading a node at the top or just below it gives: its segment and the identity of
  // the path from the top to it.
  // (No member initializers: a batch of look-ups on the stack is not cleared first.)
  struct Known {
    const CXSegment* segment;
    std::uint64_t identity;
  };
  struct NodeHash {
    static constexpr bool keeps_hash = true;  // a compare reads the texts
    std::uint64_t operator()(const Node& node) const;
  };

  // The first step of reading a node: the node remembered, or where not found the lexicon's
  // lookup started (its key), for a second step that completes it.
  struct LookUp {
    Known found;        // segment null where not found
    std::uint64_t key;  // the lexicon's key, where not found
  };
  LookUp look_up(const Node& node) const;
  // The second step: the segment of a node looked up, remembered with the identity of the
  // path over `chain` (which ends in it) when the chain holds the top node or it and a child.
  Known intern(const LookUp& look_up, const Node& node, Segments above);

  // The paths of the first top-level node of the tree; fails with `missing` when there is none.
  CXPaths read_tree(std::string_view missing);

  // The segment of a flat fact's top node of rule `top`, interned with an empty text as
  // `read_tree` interns it.
  const CXSegment& top_segment(SegmentName top);

  // The nodes read at the top of a fact and just below it.
  SlotCache<Node, Known, 4096, NodeHash> nodes_;
  // The top segment of the last flat fact read, by rule name: facts of one rule come in a row.
  struct NameHash {
    std::uint64_t operator()(SegmentName name) const { return name.handle(); }
  };
  SlotCache<SegmentName, const CXSegment*, 1, NameHash> tops_;
  std::string rebuilt_;  // the text of the last substitution read again
  // The walk's lists, kept from one reading to the next: the look-ups of a tree's nodes, the
  // chain of segments above a node, and where the sub-tree of each chain segment ends.
  std::vector<LookUp> look_ups_;
  std::vector<const CXSegment*> chain_;
  std::vector<std::uint32_t> ends_;
  // Reused by every parse, so that reading a fact allocates no tree. Keep it last.
  peg::Tree tree_;
};

// What a fact language gives the reader: its grammar, and shortcuts past parsing whose
// paths must be exactly those the grammar's reading gives, each taken where the language
// knows the outcome in advance. `read` appends the paths of a fact text to an empty list and
// returns true, or returns false with the list untouched (any other text, a fact or not, is
// parsed). `plan` works out once, for a fact just read, what the shortcut past reading again
// needs (nullopt: never applies to this fact); `substitute` applies a non-empty matching in
// place to the paths of a fact with that plan and returns true, or returns false, the list
// then of no use (the rebuilt text is read again); the leaves of the paths it gives in order
// must spell the rebuilt text. A plan lives as long as the reading of a cached text, so
// `substitute` may keep in it what it learns from one matching for the next (what it keeps
// must not change what it gives). A language may remember the segments it is given by
// address, so a matching's segments must live as long as the reader (a lexicon's do).
template <class L>
concept FactLanguage = requires(L& language, std::string_view text, peg::Tree& tree,
                                const CXPaths& paths, CXPaths& built, typename L::Plan& plan,
                                const Matching& matching, ReaderCore& reader) {
  { L::parse(text, tree) } -> std::same_as<std::optional<peg::ParseError>>;
  { language.read(text, reader, built) } -> std::same_as<bool>;
  { language.plan(paths) } -> std::same_as<std::optional<typename L::Plan>>;
  { language.substitute(plan, matching, reader, built) } -> std::same_as<bool>;
};

// The reader of the facts of language `L`.
template <FactLanguage L>
class Reader : public ReaderCore {
 public:
  explicit Reader(Lexicon& shared) : ReaderCore(shared) {}

  // The paths of the fact `text`. Fails with "fact pairset" when the text is not a fact.
  // REQUIRES: no leading white space, no terminator (else only the first top-level node,
  // a WHITESPACE, is read).
  CXPaths parse_fact(std::string_view text) {
    CXPaths paths;
    if (!language_.read(text, *this, paths)) paths = read(&L::parse, text);
    return paths;
  }

  // `parse_fact` of a cached text: recently read ones are remembered by where they lie, so a
  // rule's texts are read once however often it is matched.
  const CXPaths& parse_cached(CachedText cached) { return read_cached(cached).paths; }

  // The fact with `matching` applied: the paths of the rebuilt fact. An empty matching returns
  // `paths` untouched. Stops when the rebuilt text is not a fact.
  Substituted substitute_fact(const CXPaths& paths, const Matching& matching) {
    std::optional<Plan> plan = language_.plan(paths);
    return substitute(paths, plan, matching);
  }

  // `substitute_fact` of the paths of `cached`, a text as for `parse_cached`: the language's
  // plan is remembered with its reading.
  Substituted substitute_cached(CachedText cached, const Matching& matching) {
    ReadText& read = read_cached(cached);
    return substitute(read.paths, read.plan, matching);
  }

  // The paths of `substitute_cached`, for a caller that keeps them and needs no text: made
  // in `paths`, which is emptied first.
  void substitute_cached(CachedText cached, const Matching& matching,
                         std::optional<CXPaths>& paths) {
    ReadText& read = read_cached(cached);
    paths.emplace(read.paths);
    if (!matching.empty()) apply(read.paths, read.plan, matching, *paths);
  }

 private:
  using Plan = typename L::Plan;

  // The reading of a cached text, and the plan the language keeps for it.
  struct ReadText {
    CXPaths paths;
    std::optional<Plan> plan;
  };
  struct TextHash {
    std::uint64_t operator()(CachedText text) const {
      const auto address = reinterpret_cast<std::uintptr_t>(text.view().data());
      return (address >> 3) ^ (address >> 11);
    }
  };
  // The reading of `cached`, read now if it is not remembered.
  ReadText& read_cached(CachedText cached) {
    if (ReadText* read = read_texts_.find(cached)) return *read;
    return read_new(cached);
  }
  [[gnu::noinline]] ReadText& read_new(CachedText cached) {
    CXPaths paths = parse_fact(cached);
    std::optional<Plan> plan = language_.plan(paths);
    return read_texts_.put(cached, {std::move(paths), std::move(plan)});
  }

  // Each result is made in the one returned, its paths copied there once and rewritten in
  // place, or read again into it.
  Substituted substitute(const CXPaths& paths, std::optional<Plan>& plan,
                         const Matching& matching) {
    Substituted result{paths, !matching.empty(), std::nullopt};
    if (result.substituted) result.reread = apply(paths, plan, matching, result.paths);
    return result;
  }

  // Applies a non-empty `matching` to `into`, a copy of `paths` (whose plan is `plan`): by
  // the language where it can, else by reading the rebuilt text again, which is returned.
  std::optional<std::string_view> apply(const CXPaths& paths, std::optional<Plan>& plan,
                                        const Matching& matching, CXPaths& into) {
    if (plan && language_.substitute(*plan, matching, *this, into)) return std::nullopt;
    auto [reread_paths, text] = reread(&L::parse, paths, matching);
    into = std::move(reread_paths);
    return text;
  }

  L language_{};
  SlotCache<CachedText, ReadText, 256, TextHash> read_texts_;
};

}  // namespace corrax
