// The PEG layer: runs the system's grammars on PEGTL with the semantics they are written for,
// and hands back a parse tree or a parse error.
//
// A grammar is one struct per rule, in its enumeration order, plus a `Grammar` descriptor:
//
//   struct Grammar {
//     using rules = peg::rule_list<EOI, fact, rfact, ...>;  // enumeration order: the indices
//     using nodes = peg::rule_list<EOI, rfact, ...>;        // the rules that make nodes
//   };
//
// Rule kinds. A normal rule is listed in `nodes` and built from the combinators below; a
// silent rule is built from them but not listed; an atomic rule is listed and built from plain
// PEGTL rules over characters and literals (no skipping, no grammar rules inside). `WHITESPACE`
// and `COMMENT` are atomic by construction; listing them or not decides whether they make
// nodes. Inside normal and silent rules use only this layer's combinators around grammar
// rules: they keep the node buffer in step with the input when they back off.
//
// Implicit skipping: `seq`, `star` and `plus` take the grammar's `skip` (WHITESPACE repeated,
// then rounds of one COMMENT and WHITESPACE repeated) and run it between consecutive elements
// and rounds, never before the first. A skip before an element that fails is undone, one
// before an element that succeeds (even empty) is kept; `plus` is element, skip, then the
// element under `star`, so a one-round `plus` keeps its trailing skip.
//
// The tree is a flat pre-order buffer reused across parses: after warming up, parsing
// allocates nothing. Node names are the rules' type names without their namespace.
//
// Speed. The layer does less than the definitions say wherever that cannot change a result
// (trees, spans, errors): rules refused by the byte in front (so a choice tries only the
// alternatives that can begin there), tight loops for texts and runs of bytes, replay of the
// last success. That machinery is internal, in the headers of peg/ that close this one.
// `parse<Grammar, Entry, Shortcuts::off>` runs the definitions as written instead, and the
// CMake option CORRAX_PEG_PLAIN makes that the default; a test requires both ways to give
// the same trees and the same errors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tao/pegtl.hpp>
#include <type_traits>
#include <utility>
#include <vector>

namespace corrax::peg {

namespace pegtl = tao::pegtl;

// ---------------------------------------------------------------------------------------------
// Parse tree

class Tree;

namespace detail {
// One node of the pre-order buffer; `next` is the index just past its sub-tree, which is
// also the index of its next sibling when it has one.
struct NodeRecord {
  std::uint32_t rule;
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t next;
};
class Run;
}  // namespace detail

class Node;

// A run of sibling nodes: the top-level nodes of a tree, or the children of one node.
class Nodes {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Node;

    iterator() = default;
    iterator(const Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
    Node operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return index_ == other.index_; }
    bool operator!=(const iterator& other) const { return index_ != other.index_; }

   private:
    const Tree* tree_ = nullptr;
    std::uint32_t index_ = 0;
  };

  Nodes(const Tree* tree, std::uint32_t first, std::uint32_t last)
      : tree_(tree), first_(first), last_(last) {}

  iterator begin() const { return {tree_, first_}; }
  iterator end() const { return {tree_, last_}; }
  bool empty() const { return first_ == last_; }
  // The first node. REQUIRES: !empty().
  Node front() const;
  // Number of nodes in the run (walks it).
  std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }

 private:
  const Tree* tree_;
  std::uint32_t first_;
  std::uint32_t last_;
};

// A handle to one node of a tree; valid until the tree is parsed into again.
class Node {
 public:
  Node(const Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

  // Index of the node's rule in the grammar's enumeration.
  std::size_t rule() const;
  // True when the node's rule is `Rule` of `Grammar` (see rule_index).
  template <class Grammar, class Rule>
  bool is() const;
  // The rule's name as the grammar spells it.
  std::string_view name() const;
  // Byte offsets of the span in the parsed text.
  std::size_t begin() const;
  std::size_t end() const;
  // The text the node spans.
  std::string_view text() const;
  bool has_children() const;
  bool is_leaf() const { return !has_children(); }
  Nodes children() const;
  // The nodes of the sub-tree are this node and the ones after it in pre-order (a node, then
  // its children's sub-trees in input order), up to `subtree_end`: a walk can go through them
  // in a loop, knowing a node's descendants end where its sub-tree does.
  std::uint32_t index() const { return index_; }
  std::uint32_t subtree_end() const;

 private:
  const detail::NodeRecord& record() const;

  const Tree* tree_;
  std::uint32_t index_;
};

// The result of a successful parse, kept in a buffer that the next parse reuses. Holds a view
// of the parsed text: the text must outlive the walk.
class Tree {
 public:
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The top-level nodes, in input order; none after a failed parse.
  Nodes top() const { return {this, 0, count_}; }
  // The parsed text.
  std::string_view text() const { return text_; }
  // Number of nodes at all levels.
  std::size_t size() const { return count_; }

 private:
  friend class Node;
  friend class Nodes::iterator;
  friend class TreeBuilder;
  friend class detail::Run;

  std::string_view text_;
  const std::string_view* names_ = nullptr;  // the grammar's rule names, by index
  // The nodes are the first `count_` records; the rest is capacity kept for the next parse.
  std::vector<detail::NodeRecord> nodes_;
  std::uint32_t count_ = 0;
};

// Writes the nodes of a tree in pre-order: a node is opened, the nodes inside it are added,
// and it is closed. A parse writes its tree this way, and so may a grammar's own reading of
// texts whose trees it knows without running its rules. The tree shows the nodes only once
// they are finished; the buffer is the tree's, kept for the next build.
class TreeBuilder {
 public:
  // Starts `tree` afresh, empty, over `text`, with `names` (by rule index) as its rules'
  // names. Fails with "text too long to parse" from 2^32 bytes on.
  // REQUIRES: `text` and `names` outlive the walk of the tree.
  TreeBuilder(Tree& tree, std::string_view text, const std::string_view* names)
      : tree_(tree),
        nodes_(tree.nodes_.data()),
        capacity_(static_cast<std::uint32_t>(tree.nodes_.size())) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) too_long();
    tree_.text_ = text;
    tree_.names_ = names;
    tree_.count_ = 0;
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  // Opening a node is a store and an increment, backing off is setting the count back.
  std::uint32_t node_count() const { return count_; }
  void truncate(std::uint32_t count) { count_ = count; }

  // Starts a node of `rule` at `begin` and returns its index.
  std::uint32_t open(std::uint32_t rule, std::size_t begin) {
    if (count_ == capacity_) grow();
    const auto at = static_cast<std::uint32_t>(begin);
    nodes_[count_] = {rule, at, at, 0};
    return count_++;
  }
  // Ends the node `node` at `end`, after the nodes added since it was opened.
  void close(std::uint32_t node, std::size_t end) {
    detail::NodeRecord& record = nodes_[node];
    record.end = static_cast<std::uint32_t>(end);
    record.next = count_;
  }
  // Adds a node without children of `rule` over [begin, end).
  [[gnu::always_inline]] void add_leaf(std::uint32_t rule, std::size_t begin, std::size_t end) {
    if (count_ == capacity_) grow();
    nodes_[count_] = {rule, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
                      count_ + 1};
    ++count_;
  }
  // Hands the nodes to the tree.
  void finish() { tree_.count_ = count_; }

 protected:
  void grow();
  [[noreturn]] static void too_long();

  Tree& tree_;
  detail::NodeRecord* nodes_;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_;
};

inline const detail::NodeRecord& Node::record() const { return tree_->nodes_[index_]; }
inline std::size_t Node::rule() const { return record().rule; }
inline std::string_view Node::name() const { return tree_->names_[record().rule]; }
inline std::size_t Node::begin() const { return record().begin; }
inline std::size_t Node::end() const { return record().end; }
inline std::string_view Node::text() const {
  return tree_->text_.substr(record().begin, record().end - record().begin);
}
inline bool Node::has_children() const { return record().next > index_ + 1; }
inline Nodes Node::children() const { return {tree_, index_ + 1, record().next}; }
inline std::uint32_t Node::subtree_end() const { return record().next; }

inline Node Nodes::iterator::operator*() const { return {tree_, index_}; }
inline Nodes::iterator& Nodes::iterator::operator++() {
  index_ = tree_->nodes_[index_].next;
  return *this;
}
inline Node Nodes::front() const { return {tree_, first_}; }

// A compact rendering for tests and debugging: `name "text" (children), next "text"`.
std::string to_string(Nodes nodes);

// ---------------------------------------------------------------------------------------------
// Parse errors

// Where a parse failed: the furthest position any rule was tried at, and the rules tried
// there (expected) or found there inside a negative lookahead (unexpected).
struct ParseError {
  std::size_t line;                          // from 1; "\n" and "\r\n" end a line
  std::size_t column;                        // from 1, in characters
  std::string line_text;                     // the whole line, its line feed included
  std::vector<std::string_view> expected;    // rule names in enumeration order, no repeats
  std::vector<std::string_view> unexpected;  // the same
  std::size_t offset = 0;                    // the position as a byte of the parsed text
};

// The six-line form used in the messages of failures:
//    --> L:C
//     |
//   L | line text, with CR shown as "␍" and LF as "␊"
//     | blanks (tabs where the line has tabs) up to the column, then "^---"
//     |
//     = expected A, B, or C
// The line is shown as visible_line_around shows it: every control character visible, a
// long line cut to a window around the column.
std::string to_string(const ParseError& error);
// The same with `source`, the name of what was parsed, in front of the position: "--> S:L:C".
std::string to_string(const ParseError& error, std::string_view source);

// The message of the last line: "expected …", "unexpected …; expected …" or "unknown parsing
// error".
std::string message(const ParseError& error);

// Line and column of byte `pos` of `text`, counted as a parse error counts them.
struct LineColumn {
  std::size_t line;
  std::size_t column;
};
LineColumn line_and_column(std::string_view text, std::size_t pos);

// Lines and columns of places in one text, asked mostly in rising order: each is counted on
// from the place asked before, so that the places of a text's sentences cost one pass over
// it, not one each. A place before the last one is counted from the start again.
// REQUIRES: no place asked lies between the "\r" and "\n" of a line end.
class LineCounter {
 public:
  explicit LineCounter(std::string_view text = {}) : text_(text) {}
  LineColumn at(std::size_t pos);

 private:
  std::string_view text_;
  std::size_t counted_to_ = 0;
  LineColumn counted_{1, 1};
};

// `error`, from a parse of the part of `whole` that begins at byte `part_begin`, as a parse of
// `whole` would give it: the same place, its line, column and line text counted in `whole`.
ParseError in_whole(const ParseError& error, std::string_view whole, std::size_t part_begin);

// ---------------------------------------------------------------------------------------------
// Grammar descriptors

template <class... Rules>
struct rule_list {};

namespace detail {

inline constexpr std::size_t no_rule = std::numeric_limits<std::size_t>::max();

template <class Rule, class... Rules>
constexpr std::size_t index_in() {
  constexpr bool found[] = {std::is_same_v<Rule, Rules>..., false};
  for (std::size_t i = 0; i < sizeof...(Rules); ++i) {
    if (found[i]) return i;
  }
  return no_rule;
}

template <class Rule, class List>
struct index_of;
template <class Rule, class... Rules>
struct index_of<Rule, rule_list<Rules...>> {
  static constexpr std::size_t value = index_in<Rule, Rules...>();
};

// The type's name without its namespaces: "corrax::kgrammar::fact" is "fact".
template <class Rule>
constexpr std::string_view rule_name() {
  constexpr std::string_view full = pegtl::demangle<Rule>();
  constexpr std::size_t colons = full.rfind("::");
  return colons == std::string_view::npos ? full : full.substr(colons + 2);
}

template <class List>
struct names_of;
template <class... Rules>
struct names_of<rule_list<Rules...>> {
  static constexpr std::size_t size = sizeof...(Rules);
  static constexpr std::string_view value[] = {rule_name<Rules>()...};
};

}  // namespace detail

// Index of `Rule` in the grammar's enumeration.
template <class Grammar, class Rule>
inline constexpr std::size_t rule_index = detail::index_of<Rule, typename Grammar::rules>::value;

template <class Grammar, class Rule>
bool Node::is() const {
  static_assert(rule_index<Grammar, Rule> != detail::no_rule, "not a rule of the grammar");
  return rule() == rule_index<Grammar, Rule>;
}

// The grammar's rule names, by index.
template <class Grammar>
inline constexpr const std::string_view* rule_names =
    detail::names_of<typename Grammar::rules>::value;

// ---------------------------------------------------------------------------------------------
// Combinators for normal and silent rules. Each one, when it fails, leaves the input and the
// node buffer as it found them; `Skip` is the grammar's `skip`.

// The implicit skip: `Whitespace` repeated, then (with a `Comment`) rounds of one `Comment`
// followed by `Whitespace` repeated. Always succeeds.
template <class Whitespace, class... Comment>
struct skip;
// First ~ Rest...: the skip runs between consecutive elements.
template <class Skip, class First, class... Rest>
struct seq;
// Rule*: the element, then rounds of skip and element.
template <class Skip, class Rule>
struct star;
// Rule+: the element, a skip (kept), then the element under `star`.
template <class Skip, class Rule>
struct plus;
// Rule?
template <class Rule>
struct opt;
// Ordered choice: the first alternative that matches.
template <class... Rules>
struct sor;
// !Rule
template <class Rule>
struct not_at;
// &Rule
template <class Rule>
struct at;
// Open ~ (!Close ~ any character)* ~ Close as one atomic rule, for comments. Open and Close
// are TAO_PEGTL_STRING literals; Close is ASCII.
template <class Open, class Close>
struct delimited;

// Character rules (usable in atomic rules too). Each matches one Unicode scalar value; bytes
// that are not well-formed UTF-8 match none of them.
struct any_char;  // any character
struct letter;    // a character of general category Letter
struct symbol;    // a character of general category Symbol

// The bytes of a blank, each a blank on its own.
inline constexpr std::array<char, 4> blank_bytes{' ', '\t', '\n', '\r'};
namespace detail {
template <std::size_t... I>
pegtl::one<blank_bytes[I]...> one_blank(std::index_sequence<I...>);
}  // namespace detail

// (" " / "\t" / "\n" / "\r\n" / "\r")+ : the body of every grammar's WHITESPACE. Each of the
// four bytes starts an alternative and "\r\n" is two of them, so the rule takes exactly the
// longest run of these bytes, which is how it is written.
struct blanks
    : pegtl::plus<decltype(detail::one_blank(std::make_index_sequence<blank_bytes.size()>()))> {};

// The bytes a match of `Rule`, a rule of `Grammar` or a part of one, can begin with, as the
// analysis of leads works them out (every byte where it cannot tell). For a rule of one byte
// out of a class, or a run of them, that is the class itself: a reading by hand of a
// grammar's leaf rules takes its classes from here.
template <class Grammar, class Rule>
constexpr std::array<bool, 256> first_bytes();

// ---------------------------------------------------------------------------------------------
// Parsing

// Whether a parse takes the shortcuts that cannot change its result (on), or runs the
// definitions as written (off).
enum class Shortcuts : bool { off, on };
#ifdef CORRAX_PEG_PLAIN
inline constexpr Shortcuts default_shortcuts = Shortcuts::off;
#else
inline constexpr Shortcuts default_shortcuts = Shortcuts::on;
#endif

// Parses `text` from `Entry` into `tree`. Returns nothing on success, the error otherwise
// (the tree is then empty). Does not allocate once the tree's buffers have grown.
// REQUIRES: `text` outlives the walk of `tree`; text.size() < 2^32.
template <class Grammar, class Entry, Shortcuts S = default_shortcuts>
[[nodiscard]] std::optional<ParseError> parse(std::string_view text, Tree& tree);

}  // namespace corrax::peg

// The definitions: internal to the PEG layer, in the order they build on each other.
// clang-format off
#include "corrax/src/peg/run.h"          // IWYU pragma: export
#include "corrax/src/peg/lead.h"         // IWYU pragma: export
#include "corrax/src/peg/combinators.h"  // IWYU pragma: export
#include "corrax/src/peg/control.h"      // IWYU pragma: export
#include "corrax/src/peg/analyze.h"      // IWYU pragma: export
// clang-format on
