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
// (trees, spans, errors): a rule that cannot begin with the byte in front is not run ("First
// bytes"), a choice tries only the alternatives that can begin there, (!Close ~ any
// character)+ and runs of one-byte classes are tight loops, a skip where one has just
// stopped is passed over, the last traceless success is replayed when it is tried again at
// the same place, and only rules that can hold themselves count towards the nesting limit.
// Each of these is explained where it is done.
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
#include <tao/pegtl/contrib/analyze_traits.hpp>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "corrax/src/util/unicode.h"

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
  // True when the node's rule has the enumerator `e` of an enum listing the rules in order.
  template <class E>
  bool is(E e) const {
    return rule() == static_cast<std::size_t>(e);
  }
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
  friend class detail::Run;

  std::string_view text_;
  const std::string_view* names_ = nullptr;  // the grammar's rule names, by index
  // The nodes are the first `count_` records; the rest is capacity kept for the next parse.
  std::vector<detail::NodeRecord> nodes_;
  std::uint32_t count_ = 0;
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
};

// The six-line form used in fatal messages:
//    --> L:C
//     |
//   L | line text, with CR shown as "␍" and LF as "␊"
//     | blanks (tabs where the line has tabs) up to the column, then "^---"
//     |
//     = expected A, B, or C
// The line is shown as visible_line_around shows it: every control character visible, a
// long line cut to a window around the column.
std::string to_string(const ParseError& error);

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

// The grammar's rule names, by index.
template <class Grammar>
inline constexpr const std::string_view* rule_names =
    detail::names_of<typename Grammar::rules>::value;

// ---------------------------------------------------------------------------------------------
// The state of one parse

namespace detail {

enum class Lookahead : std::uint8_t { none, positive, negative };

// Rules nest this deep at most (counting the grammar rules that can hold themselves, since
// only they can nest without bound); deeper input is fatal instead of running out of stack.
inline constexpr std::uint32_t max_depth = 1000;

// Failure tracking knows a grammar's rules as bits of a mask.
inline constexpr std::size_t max_rules = 64;

// What failure tracking remembers from the start of a rule: the rules recorded so far at the
// furthest position, and how many records that took (a rule may be recorded more than once).
struct AttemptMark {
  std::uint64_t positives;
  std::uint64_t negatives;
  std::uint32_t attempts;
};

inline constexpr std::uint32_t no_node = std::numeric_limits<std::uint32_t>::max();

// Builds the node buffer of one parse and tracks the furthest failure.
//
// Tracking: a node-making rule (WHITESPACE and COMMENT aside) that fails at position p, or
// succeeds inside a negative lookahead, is recorded at p, unless the rules inside it recorded
// exactly one attempt at p (that one is more precise). Recording at the furthest position so
// far replaces what was recorded there by the rule's children; a further position starts
// afresh. The records at the furthest position are kept as two rule masks and a count: the
// records below a rule's mark never change while the rule runs (a child truncates only to its
// own, later mark, and a move further on ends all recording at earlier positions), so going
// back to the mark is restoring its masks.
class Run {
 public:
  Run(Tree& tree, std::string_view text, const std::string_view* names)
      : tree_(tree),
        nodes_(tree.nodes_.data()),
        capacity_(static_cast<std::uint32_t>(tree.nodes_.size())) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) too_long();
    tree_.text_ = text;
    tree_.names_ = names;
    tree_.count_ = 0;
  }

  // The node buffer is the tree's, used up to `count_`: opening a node is a store and an
  // increment, backing off is setting the count back.
  std::uint32_t node_count() const { return count_; }
  void truncate(std::uint32_t count) { count_ = count; }

  // Starts a node of `rule` at `begin`; makes none inside a lookahead (returns no_node).
  std::uint32_t open(std::uint32_t rule, std::size_t begin) {
    if (lookahead != Lookahead::none) return no_node;
    if (count_ == capacity_) grow();
    const auto at = static_cast<std::uint32_t>(begin);
    nodes_[count_] = {rule, at, at, 0};
    return count_++;
  }
  void close(std::uint32_t node, std::size_t end) {
    if (node == no_node) return;
    NodeRecord& record = nodes_[node];
    record.end = static_cast<std::uint32_t>(end);
    record.next = count_;
  }
  void drop(std::uint32_t node) {
    if (node != no_node) count_ = node;
  }
  // Adds a node without children of `rule` over [begin, end); none inside a lookahead.
  void add_leaf(std::uint32_t rule, std::size_t begin, std::size_t end) {
    if (lookahead != Lookahead::none) return;
    if (count_ == capacity_) grow();
    nodes_[count_] = {rule, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end),
                      count_ + 1};
    ++count_;
  }
  // Hands the nodes to the tree after a successful parse.
  void finish() { tree_.count_ = count_; }

  // One success is remembered: `rule` matched [begin, end) and made the nodes from
  // `first_node` on. Trying the same rule at the same place again (ordered choice often does)
  // can then replay it. Only for rules whose success leaves no trace but nodes and an end,
  // and outside lookaheads.
  //
  // The nodes are not copied: backing off only lowers the count, and nothing lowers it to a
  // point inside a finished rule's nodes (every mark still held was taken before the rule
  // began or after it ended), so later nodes overwrite them from their first one on. They
  // are intact as long as their first record is; a record equal to it can only come from the
  // same rule at the same place, which makes the same nodes again.
  void remember(std::uint32_t rule, std::size_t begin, std::size_t end, std::uint32_t first_node) {
    memo_rule_ = rule;
    memo_begin_ = begin;
    memo_end_ = end;
    memo_first_ = first_node;
    memo_count_ = count_ - first_node;
    memo_head_ = nodes_[first_node];
  }
  // Replays the remembered success when it is `rule`'s at `begin` and its nodes are intact:
  // moves them to the end of the buffer (where they usually are already) and returns true
  // with its end in `end`.
  bool replay(std::uint32_t rule, std::size_t begin, std::size_t& end) {
    if (rule != memo_rule_ || begin != memo_begin_) return false;
    const NodeRecord& head = nodes_[memo_first_];
    if (head.rule != memo_head_.rule || head.begin != memo_head_.begin ||
        head.end != memo_head_.end || head.next != memo_head_.next) {
      memo_rule_ = no_memo;
      return false;
    }
    if (count_ != memo_first_) move_memo();
    count_ += memo_count_;
    end = memo_end_;
    return true;
  }
  AttemptMark mark_attempts(std::size_t pos) const {
    if (pos != attempt_pos_) return {0, 0, 0};
    return {positives_, negatives_, attempts_};
  }
  void track(std::uint32_t rule, bool matched, std::size_t pos, AttemptMark mark) {
    if (matched == (lookahead == Lookahead::negative)) record(rule, pos, mark);
  }
  // The same for a rule that holds no tracked rule: its mark is the state when it ends.
  void track_alone(std::uint32_t rule, bool matched, std::size_t pos) {
    if (matched == (lookahead == Lookahead::negative)) record(rule, pos, mark_attempts(pos));
  }

  // Counts one more level of nesting; fatal past max_depth.
  void enter() {
    if (++depth_ > max_depth) too_deep();
  }
  void leave() { --depth_; }

  // The error of a failed parse; empties the tree.
  ParseError error();

  Lookahead lookahead = Lookahead::none;

  // Body starts in [begin, end) from which the `delimited` rule `tag` is known to fail.
  struct DeadStretch {
    const void* tag = nullptr;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  DeadStretch dead;

 private:
  void record(std::uint32_t rule, std::size_t pos, AttemptMark mark) {
    if (pos < attempt_pos_) return;
    if (pos == attempt_pos_) {
      // A single attempt recorded by the rule's children says more than the rule itself.
      if (attempts_ == mark.attempts + 1) return;
      positives_ = mark.positives;
      negatives_ = mark.negatives;
      attempts_ = mark.attempts;
    } else {
      positives_ = 0;
      negatives_ = 0;
      attempts_ = 0;
      attempt_pos_ = pos;
    }
    (lookahead == Lookahead::negative ? negatives_ : positives_) |= std::uint64_t{1} << rule;
    ++attempts_;
  }
  [[noreturn]] static void too_deep();
  [[noreturn]] static void too_long();

  void grow();
  void move_memo();

  Tree& tree_;
  NodeRecord* nodes_;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_;
  // The remembered success; the rest is read only while memo_rule_ names a rule.
  static constexpr std::uint32_t no_memo = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t memo_rule_ = no_memo;
  std::uint32_t memo_first_;
  std::uint32_t memo_count_;
  std::size_t memo_begin_;
  std::size_t memo_end_;
  NodeRecord memo_head_;
  std::size_t attempt_pos_ = 0;
  std::uint64_t positives_ = 0;
  std::uint64_t negatives_ = 0;
  std::uint32_t attempts_ = 0;
  std::uint32_t depth_ = 0;
};

class NoDepthGuard {
 public:
  explicit NoDepthGuard(Run& /*run*/) {}
};

class DepthGuard {
 public:
  explicit DepthGuard(Run& run) : run_(run) { run_.enter(); }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  ~DepthGuard() { run_.leave(); }

 private:
  Run& run_;
};

// Matches `Rule` through the control, asking it to rewind on failure.
template <class Rule, pegtl::apply_mode A, template <class...> class Action,
          template <class...> class Control, class ParseInput>
[[gnu::always_inline]] inline bool match_rule(ParseInput& in, Run& run) {
  return Control<Rule>::template match<A, pegtl::rewind_mode::required, Action, Control>(in, run);
}

// Rounds of (skip, element) until one fails; the failed round's skip is undone.
template <class Skip, class Rule, pegtl::apply_mode A, template <class...> class Action,
          template <class...> class Control, class ParseInput>
[[gnu::always_inline]] inline void match_rounds(ParseInput& in, Run& run) {
  for (;;) {
    const auto mark = in.iterator();
    const std::uint32_t nodes = run.node_count();
    if (!(match_rule<Skip, A, Action, Control>(in, run) &&
          match_rule<Rule, A, Action, Control>(in, run))) {
      in.iterator() = mark;
      run.truncate(nodes);
      return;
    }
    if (in.iterator() == mark) return;  // an empty round would repeat forever
  }
}

// WHITESPACE and COMMENT are never tracked.
constexpr bool is_skip_name(std::string_view name) {
  return name == "WHITESPACE" || name == "COMMENT";
}

// The rules of `Grammar` that make nodes, and among them those whose failures are tracked.
template <class Grammar, class Rule>
inline constexpr bool makes_node = index_of<Rule, typename Grammar::nodes>::value != no_rule;
template <class Grammar, class Rule>
inline constexpr bool is_tracked = !is_skip_name(rule_name<Rule>()) && makes_node<Grammar, Rule>;

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// First bytes
//
// Most attempts in a parse fail on their first byte: between two characters of a fact the
// skip finds neither a blank nor "/*", and the lookahead for a delimiter finds none of the
// delimiters' first bytes. So the layer works out at compile time, for every rule, its lead:
// the bytes a match can start with, whether it can match without consuming anything, and
// whether a failure at a position leaves no trace (no tracked rule is tried there). A rule
// that must consume and fails without a trace is settled by the byte in front of it: when
// that byte is not in its lead (or the input has ended), the rule is not run at all. Input,
// node buffer and tracking end up exactly as the full attempt leaves them; a tracked rule
// that is refused this way records its own failure as it would have. A refused rule is not
// entered, so it does not count towards the nesting limit.
//
// The lead covers what is tried at the position before anything is consumed: a sequence's
// elements up to the first one that must consume (with the skip between them), every
// alternative of a choice, the element of a repetition or option. A lookahead consumes
// nothing; what it looks for leaves no trace only when it holds no tracked rule at any depth.
// A rule the analysis does not know may start with anything, match empty and leave a trace.

namespace detail {

// A set of byte values, tested with one load.
struct ByteSet {
  bool has[256] = {};

  static constexpr ByteSet all() {
    ByteSet set;
    for (bool& b : set.has) b = true;
    return set;
  }
  // The bytes b for which test(char(b)) holds.
  template <class Test>
  static constexpr ByteSet where(Test test) {
    ByteSet set;
    for (int b = 0; b < 256; ++b) set.has[b] = test(static_cast<char>(b));
    return set;
  }
  friend constexpr ByteSet operator|(const ByteSet& x, const ByteSet& y) {
    ByteSet set;
    for (int b = 0; b < 256; ++b) set.has[b] = x.has[b] || y.has[b];
    return set;
  }
};

// What a rule can do at a position before it consumes anything.
struct Lead {
  ByteSet first;      // the bytes a match can start with
  bool may_be_empty;  // it can match without consuming (or that is not known)
  bool traceless;     // a failure records nothing
  // True when a byte outside `first`, or the end of input, proves a traceless failure.
  constexpr bool settled_by_first_byte() const { return !may_be_empty && traceless; }
  // True when `first` leaves out at least half the bytes, so that testing it is likely to
  // spare the attempt.
  constexpr bool selective() const {
    int count = 0;
    for (bool b : first.has) count += b ? 1 : 0;
    return count <= 128;
  }
};

inline constexpr Lead unknown_lead{ByteSet::all(), true, false};
inline constexpr Lead empty_lead{ByteSet{}, true, true};

// x / y: both are tried at the position.
constexpr Lead either(const Lead& x, const Lead& y) {
  return {x.first | y.first, x.may_be_empty || y.may_be_empty, x.traceless && y.traceless};
}
// x ~ y: y is tried at the position only when x can match empty.
constexpr Lead then(const Lead& x, const Lead& y) {
  if (!x.may_be_empty) return x;
  return {x.first | y.first, y.may_be_empty, x.traceless && y.traceless};
}
constexpr Lead optional(Lead x) {
  x.may_be_empty = true;
  return x;
}

// Deeper than this (only a left-recursive grammar gets there) a rule counts as unknown.
inline constexpr unsigned max_lead_depth = 64;

// The lead of a rule's definition, by the type of its `rule_t`; specialised below for the
// PEGTL rules and this layer's combinators.
template <class Grammar, class RuleT, unsigned Depth>
struct lead_traits {
  static constexpr Lead value = unknown_lead;
};

// The lead of `Rule` as a part of another rule: a tracked rule leaves a trace when it fails.
template <class Grammar, class Rule, unsigned Depth = 0>
constexpr Lead lead_of() {
  if constexpr (Depth >= max_lead_depth || !requires { typename Rule::rule_t; }) {
    return unknown_lead;
  } else {
    Lead lead = lead_traits<Grammar, typename Rule::rule_t, Depth + 1>::value;
    if (is_tracked<Grammar, Rule>) lead.traceless = false;
    return lead;
  }
}

// The lead of `Rule`'s own definition, as its control sees it.
template <class Grammar, class Rule>
constexpr Lead body_lead() {
  if constexpr (!requires { typename Rule::rule_t; }) {
    return unknown_lead;
  } else {
    return lead_traits<Grammar, typename Rule::rule_t, 1>::value;
  }
}

template <class Grammar, class Rule>
struct tracked_rule : std::bool_constant<is_tracked<Grammar, Rule>> {};
template <class Grammar, class Rule>
struct node_rule : std::bool_constant<makes_node<Grammar, Rule>> {};

template <template <class, class> class Test, class Grammar, class Rule, unsigned Depth = 0>
constexpr bool none_throughout();
template <template <class, class> class Test, class Grammar, unsigned Depth, class... Rules>
constexpr bool none_of(pegtl::type_list<Rules...> /*rules*/) {
  return (none_throughout<Test, Grammar, Rules, Depth>() && ...);
}
// True when no rule in `Rule`, itself included, at any depth, passes `Test`: with
// `tracked_rule`, whatever it does inside a lookahead records nothing; with `node_rule`, it
// cannot tell a lookahead from plain matching either.
template <template <class, class> class Test, class Grammar, class Rule, unsigned Depth>
constexpr bool none_throughout() {
  if constexpr (Depth >= max_lead_depth || !requires { typename Rule::subs_t; }) {
    return false;
  } else if constexpr (Test<Grammar, Rule>::value) {
    return false;
  } else {
    return none_of<Test, Grammar, Depth + 1>(typename Rule::subs_t{});
  }
}

// Length of the run of bytes in `set` in front of the input.
template <class ParseInput>
std::size_t byte_run(const ParseInput& in, const ByteSet& set) {
  const char* const begin = in.current();
  const char* const end = in.end();
  const char* p = begin;
  while (p != end && set.has[static_cast<unsigned char>(*p)]) ++p;
  return static_cast<std::size_t>(p - begin);
}

// For a `plus` (1) or `star` (0) of one byte out of a set, the least number of bytes it
// takes; -1 for any other rule. Defined with the leads below.
template <class Grammar, class Rule>
constexpr int byte_run_least();

// True when the byte in front of the input is not in `first`, or there is none.
template <class ParseInput>
bool refused(const ParseInput& in, const ByteSet& first) {
  return in.empty() || !first.has[static_cast<unsigned char>(*in.current())];
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Combinators for normal and silent rules. Each one, when it fails, leaves the input and the
// node buffer as it found them.

#define CORRAX_PEG_MATCH_SIGNATURE                                                       \
  template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action, \
            template <class...> class Control, class ParseInput>                         \
  [[nodiscard]] static bool match(ParseInput& in, detail::Run& run)
// The same for the small combinators, which are inlined where they are used.
#define CORRAX_PEG_INLINE_MATCH_SIGNATURE                                                \
  template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action, \
            template <class...> class Control, class ParseInput>                         \
  [[nodiscard, gnu::always_inline]] static inline bool match(ParseInput& in, detail::Run& run)

// The implicit skip: `Whitespace` repeated, then (with a `Comment`) rounds of one `Comment`
// followed by `Whitespace` repeated. Always succeeds.
template <class Whitespace, class... Comment>
struct skip {
  static_assert(sizeof...(Comment) <= 1);
  using rule_t = skip;
  using subs_t = pegtl::type_list<Whitespace, Comment...>;

  // Neither a blank nor a comment can start here: nothing to skip.
  template <class Grammar>
  static constexpr detail::Lead lead = [] {
    detail::Lead either = detail::lead_of<Grammar, Whitespace>();
    ((either = detail::either(either, detail::lead_of<Grammar, Comment>())), ...);
    return either;
  }();

  template <class Grammar>
  static constexpr detail::Lead comment_lead = (detail::lead_of<Grammar, Comment>(), ...);

  // The test is inlined where the skip runs; the skipping itself only when it is blanks alone.
  template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
            template <class...> class Control, class ParseInput>
  [[gnu::always_inline]] static inline bool match(ParseInput& in, detail::Run& run) {
    using Grammar = typename Control<Whitespace>::grammar;
    if constexpr (lead<Grammar>.settled_by_first_byte()) {
      if (detail::refused(in, lead<Grammar>.first)) return true;
    }
    if constexpr (sizeof...(Comment) == 0) {
      blanks<A, Action, Control>(in, run);
      return true;
    } else {
      return skip_all<A, Action, Control>(in, run);
    }
  }

  // The same with the blanks skipped in place and only comments out of line, for the one
  // place of a rule where the skip runs most (between the characters of a text).
  template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
            template <class...> class Control, class ParseInput>
  [[gnu::always_inline]] static inline void match_in_place(ParseInput& in, detail::Run& run) {
    using Grammar = typename Control<Whitespace>::grammar;
    if constexpr (lead<Grammar>.settled_by_first_byte()) {
      if (detail::refused(in, lead<Grammar>.first)) return;
    }
    blanks<A, Action, Control>(in, run);
    if constexpr (sizeof...(Comment) == 1) {
      if constexpr (comment_lead<Grammar>.settled_by_first_byte()) {
        if (detail::refused(in, comment_lead<Grammar>.first)) return;
      }
      skip_comments<A, Action, Control>(in, run);
    }
  }

  template <pegtl::apply_mode A, template <class...> class Action,
            template <class...> class Control, class ParseInput>
  [[gnu::noinline]] static bool skip_all(ParseInput& in, detail::Run& run) {
    blanks<A, Action, Control>(in, run);
    skip_comments<A, Action, Control>(in, run);
    return true;
  }

  // WHITESPACE repeated; one that is a run of bytes out of a set takes them all at once, so
  // it is tried once.
  template <pegtl::apply_mode A, template <class...> class Action,
            template <class...> class Control, class ParseInput>
  [[gnu::always_inline]] static inline void blanks(ParseInput& in, detail::Run& run) {
    using Grammar = typename Control<Whitespace>::grammar;
    if constexpr (detail::byte_run_least<Grammar, Whitespace>() >= 1) {
      (void)detail::match_rule<Whitespace, A, Action, Control>(in, run);
    } else {
      while (detail::match_rule<Whitespace, A, Action, Control>(in, run)) {
      }
    }
  }

  // Rounds of one comment and the blanks after it.
  template <pegtl::apply_mode A, template <class...> class Action,
            template <class...> class Control, class ParseInput>
  static void skip_comments(ParseInput& in, detail::Run& run) {
    while (detail::match_rule<Comment..., A, Action, Control>(in, run)) {
      blanks<A, Action, Control>(in, run);
    }
  }
};

// First ~ Rest...: the skip runs between consecutive elements. Where an element took nothing
// after a skip, the next skip is passed over: it would run where a skip has just stopped, and
// a skip stops only where neither WHITESPACE nor COMMENT matches.
template <class Skip, class First, class... Rest>
struct seq {
  using rule_t = seq;
  // The skip is listed too, so that an analysis of what a rule holds sees its WHITESPACE.
  using subs_t = pegtl::type_list<Skip, First, Rest...>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    const auto start = in.iterator();
    const std::uint32_t nodes = run.node_count();
    if (detail::match_rule<First, A, Action, Control>(in, run) &&
        rest<A, Action, Control>(in, run, std::index_sequence_for<Rest...>{})) {
      return true;
    }
    in.iterator() = start;
    run.truncate(nodes);
    return false;
  }

 private:
  // The elements after the first, each with the skip in front of it.
  template <pegtl::apply_mode A, template <class...> class Action,
            template <class...> class Control, class ParseInput, std::size_t... I>
  [[gnu::always_inline]] static inline bool rest(ParseInput& in, detail::Run& run,
                                                 std::index_sequence<I...> /*order*/) {
    // Where the last skip stopped; none stopped anywhere yet.
    typename ParseInput::iterator_t skipped{};
    return (
        (skip_unless_done<std::tuple_element_t<I, std::tuple<First, Rest...>>, A, Action, Control>(
             in, run, skipped) &&
         detail::match_rule<Rest, A, Action, Control>(in, run)) &&
        ...);
  }

  // The skip in front of an element that comes after `Before`; passed over where `Before`
  // took nothing after a skip. Only an element that can match empty can take nothing.
  template <class Before, pegtl::apply_mode A, template <class...> class Action,
            template <class...> class Control, class ParseInput, class Iterator>
  [[gnu::always_inline]] static inline bool skip_unless_done(ParseInput& in, detail::Run& run,
                                                             Iterator& skipped) {
    using Grammar = typename Control<Before>::grammar;
    if constexpr (detail::lead_of<Grammar, Before>().may_be_empty) {
      if (in.iterator() == skipped) return true;
    }
    (void)detail::match_rule<Skip, A, Action, Control>(in, run);
    skipped = in.iterator();
    return true;
  }
};

// Rule*: the element, then rounds of skip and element.
template <class Skip, class Rule>
struct star {
  using rule_t = star;
  using subs_t = pegtl::type_list<Skip, Rule>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    if (detail::match_rule<Rule, A, Action, Control>(in, run)) {
      detail::match_rounds<Skip, Rule, A, Action, Control>(in, run);
    }
    return true;
  }
};

namespace detail {
// Rule+: the element, a skip (kept), then the element under `star`.
template <class Skip, class Rule, pegtl::apply_mode A, pegtl::rewind_mode M,
          template <class...> class Action, template <class...> class Control, class ParseInput>
[[gnu::always_inline]] inline bool match_plus(ParseInput& in, Run& run) {
  if (!match_rule<Rule, A, Action, Control>(in, run)) return false;
  (void)match_rule<Skip, A, Action, Control>(in, run);
  return star<Skip, Rule>::template match<A, M, Action, Control>(in, run);
}
}  // namespace detail

// Rule+: the element, a skip (kept), then the element under `star`.
template <class Skip, class Rule>
struct plus {
  using rule_t = plus;
  using subs_t = pegtl::type_list<Skip, Rule>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    return detail::match_plus<Skip, Rule, A, M, Action, Control>(in, run);
  }
};

// Rule?
template <class Rule>
struct opt {
  using rule_t = opt;
  using subs_t = pegtl::type_list<Rule>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    (void)detail::match_rule<Rule, A, Action, Control>(in, run);
    return true;
  }
};

namespace detail {
// The smallest unsigned type with a bit for each of N alternatives.
template <std::size_t N>
using mask_for = std::conditional_t<
    N <= 8, std::uint8_t,
    std::conditional_t<N <= 16, std::uint16_t,
                       std::conditional_t<N <= 32, std::uint32_t, std::uint64_t>>>;

// For each byte (and, at 256, the end of input), the alternatives of a choice that can match
// there: bit i for the i-th. An alternative not settled by its first byte can match anywhere.
template <class Grammar, class... Rules>
struct candidates {
  using mask = mask_for<sizeof...(Rules)>;
  static constexpr bool any_settled = (lead_of<Grammar, Rules>().settled_by_first_byte() || ...);
  static constexpr std::array<mask, 257> by_byte = [] {
    const Lead leads[] = {lead_of<Grammar, Rules>()...};
    std::array<mask, 257> table{};
    for (std::size_t i = 0; i < sizeof...(Rules); ++i) {
      const bool settled = leads[i].settled_by_first_byte();
      for (std::size_t b = 0; b < 256; ++b) {
        if (!settled || leads[i].first.has[b]) table[b] |= static_cast<mask>(mask{1} << i);
      }
      if (!settled) table[256] |= static_cast<mask>(mask{1} << i);
    }
    return table;
  }();
};
}  // namespace detail

// Ordered choice: the first alternative that matches. Alternatives that cannot match at the
// byte in front (settled by their first byte, see "First bytes") are passed over without a
// try, so a choice of literals costs one table load and the literals that begin there.
template <class... Rules>
struct sor {
  using rule_t = sor;
  using subs_t = pegtl::type_list<Rules...>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    using table = detail::candidates<typename Control<sor>::grammar, Rules...>;
    if constexpr (sizeof...(Rules) > 1 && sizeof...(Rules) <= 64 && table::any_settled) {
      const std::size_t at = in.empty() ? 256 : static_cast<unsigned char>(*in.current());
      return candidates<A, Action, Control>(table::by_byte[at], in, run,
                                            std::index_sequence_for<Rules...>{});
    } else {
      return (detail::match_rule<Rules, A, Action, Control>(in, run) || ...);
    }
  }

 private:
  template <pegtl::apply_mode A, template <class...> class Action,
            template <class...> class Control, class ParseInput, class Mask, std::size_t... I>
  [[gnu::always_inline]] static inline bool candidates(Mask mask, ParseInput& in, detail::Run& run,
                                                       std::index_sequence<I...> /*order*/) {
    return ((((mask >> I) & 1) != 0 && detail::match_rule<Rules, A, Action, Control>(in, run)) ||
            ...);
  }
};

namespace detail {
// Runs `Rule` as a lookahead of the given polarity: consumes nothing, makes no nodes.
template <bool Positive, class Rule, pegtl::apply_mode A, template <class...> class Action,
          template <class...> class Control, class ParseInput>
[[gnu::always_inline]] inline bool look(ParseInput& in, Run& run) {
  using Grammar = typename Control<Rule>::grammar;
  const auto start = in.iterator();
  if constexpr (none_throughout<node_rule, Grammar, Rule>()) {
    // Nothing inside makes nodes or records failures: the polarity is never looked at.
    const bool matched = match_rule<Rule, A, Action, Control>(in, run);
    in.iterator() = start;
    return matched == Positive;
  } else {
    const Lookahead outer = run.lookahead;
    // A positive lookahead keeps the polarity it is in; a negative one flips it.
    if (Positive) {
      run.lookahead = outer == Lookahead::negative ? Lookahead::negative : Lookahead::positive;
    } else {
      run.lookahead = outer == Lookahead::negative ? Lookahead::positive : Lookahead::negative;
    }
    const bool matched = match_rule<Rule, A, Action, Control>(in, run);
    run.lookahead = outer;
    in.iterator() = start;
    return matched == Positive;
  }
}
}  // namespace detail

// !Rule
template <class Rule>
struct not_at {
  using rule_t = not_at;
  using subs_t = pegtl::type_list<Rule>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    return detail::look<false, Rule, A, Action, Control>(in, run);
  }
};

// &Rule
template <class Rule>
struct at {
  using rule_t = at;
  using subs_t = pegtl::type_list<Rule>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    return detail::look<true, Rule, A, Action, Control>(in, run);
  }
};

// Open ~ (!Close ~ any character)* ~ Close as one atomic rule, for comments. A body that
// meets the end of the text or a byte that is not UTF-8 before any Close fails wherever in
// it it starts, so the run remembers that stretch: a text full of openers and no closer costs
// one scan in all, not one scan per opener (which made a megabyte of "/* " take hours).
// Open and Close are TAO_PEGTL_STRING literals; Close is ASCII, so it never starts inside a
// multi-byte character.
template <class Open, class Close>
struct delimited;
template <char... Os, char... Cs>
struct delimited<pegtl::ascii::string<Os...>, pegtl::ascii::string<Cs...>> {
  static_assert(sizeof...(Os) > 0 && sizeof...(Cs) > 0);
  static_assert(((static_cast<unsigned char>(Cs) < 0x80) && ...));
  using rule_t = delimited;
  using subs_t = pegtl::empty_list;

  static constexpr char open_chars[] = {Os...};
  static constexpr char close_chars[] = {Cs...};

  CORRAX_PEG_MATCH_SIGNATURE {
    const std::string_view open(open_chars, sizeof...(Os));
    const std::string_view close(close_chars, sizeof...(Cs));
    const std::string_view rest(in.current(), in.size(std::numeric_limits<std::size_t>::max()));
    if (rest.substr(0, open.size()) != open) return false;
    const void* const tag = close_chars;
    detail::Run::DeadStretch& dead = run.dead;
    const bool known = dead.tag == tag;
    const std::size_t body = in.byte() + open.size();
    if (known && body >= dead.begin && body < dead.end) return false;
    for (std::size_t i = open.size();;) {
      const std::string_view at = rest.substr(i);
      if (at.substr(0, close.size()) == close) {
        in.bump(i + close.size());
        return true;
      }
      const std::size_t pos = in.byte() + i;
      // the rest of this scan is one already known to fail
      if (known && pos >= dead.begin && pos < dead.end) {
        dead.begin = body;
        return false;
      }
      char32_t c = 0;
      const std::size_t length = decode_utf8(at, c);
      if (length == 0) {
        dead = {tag, body, pos + 1};
        return false;
      }
      i += length;
    }
  }
};

#undef CORRAX_PEG_MATCH_SIGNATURE
#undef CORRAX_PEG_INLINE_MATCH_SIGNATURE

// ---------------------------------------------------------------------------------------------
// Character rules (usable in atomic rules too). Each matches one Unicode scalar value; bytes
// that are not well-formed UTF-8 match none of them.

namespace detail {
template <bool (*Accept)(char32_t)>
struct char_class {
  using rule_t = char_class;
  using subs_t = pegtl::empty_list;

  template <class ParseInput>
  [[nodiscard]] static bool match(ParseInput& in) {
    char32_t c = 0;
    const std::size_t length = decode_utf8({in.current(), in.size(4)}, c);
    if (length == 0 || !Accept(c)) return false;
    in.bump(length);
    return true;
  }
};
inline bool any_scalar(char32_t /*c*/) { return true; }
}  // namespace detail

// Any character.
struct any_char : detail::char_class<detail::any_scalar> {};
// A character of general category Letter.
struct letter : detail::char_class<is_letter> {};
// A character of general category Symbol.
struct symbol : detail::char_class<is_symbol> {};

// (!Close ~ any character)+ : a text up to a closing delimiter, one character at a time with
// the skip between characters. Matched as the general `plus` does, in one loop, when nothing
// in Close makes nodes (so its lookahead needs no polarity): the first character, its skip
// (kept), then rounds of skip and character, where a failed round's skip is undone unless
// only one character was matched. The skip inside the element (after the lookahead) takes
// nothing after the first character: it runs where a skip has just stopped, and a skip stops
// only where neither WHITESPACE nor COMMENT matches. A byte that is a whole ASCII character
// and can begin neither the skip nor Close is a whole round (nothing skipped, no Close, one
// character), so runs of such bytes are taken at once.
template <class Skip, class Close>
struct plus<Skip, seq<Skip, not_at<Close>, any_char>> {
  using element = seq<Skip, not_at<Close>, any_char>;
  using rule_t = plus;
  using subs_t = pegtl::type_list<Skip, element>;

  template <class Grammar>
  static constexpr detail::ByteSet plain = [] {
    constexpr detail::Lead skip = Skip::template lead<Grammar>;
    constexpr detail::Lead close = detail::lead_of<Grammar, Close>();
    detail::ByteSet set;
    if (skip.settled_by_first_byte() && close.settled_by_first_byte()) {
      for (int b = 0; b < 0x80; ++b) set.has[b] = !skip.first.has[b] && !close.first.has[b];
    }
    return set;
  }();

  template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
            template <class...> class Control, class ParseInput>
  [[nodiscard, gnu::always_inline]] static inline bool match(ParseInput& in, detail::Run& run) {
    using Grammar = typename Control<Close>::grammar;
    if constexpr (!detail::none_throughout<detail::node_rule, Grammar, Close>()) {
      return detail::match_plus<Skip, element, A, M, Action, Control>(in, run);
    } else {
      if (!detail::match_rule<element, A, Action, Control>(in, run)) return false;
      (void)detail::match_rule<Skip, A, Action, Control>(in, run);
      // The second character comes right after the kept skip, with no skip of its own.
      if (!plain_rounds<Grammar>(in) && !character<A, Action, Control>(in, run)) return true;
      for (;;) {
        (void)plain_rounds<Grammar>(in);
        const auto mark = in.iterator();
        const std::uint32_t nodes = run.node_count();
        Skip::template match_in_place<A, M, Action, Control>(in, run);
        if (!character<A, Action, Control>(in, run)) {
          in.iterator() = mark;
          run.truncate(nodes);
          return true;
        }
      }
    }
  }

 private:
  // Takes the run of plain bytes in front of the input; false when there is none.
  template <class Grammar, class ParseInput>
  static bool plain_rounds(ParseInput& in) {
    const std::size_t length = detail::byte_run(in, plain<Grammar>);
    in.bump(length);
    return length != 0;
  }

  // One character where Close does not begin, right after a skip.
  template <pegtl::apply_mode A, template <class...> class Action,
            template <class...> class Control, class ParseInput>
  static bool character(ParseInput& in, detail::Run& run) {
    const auto start = in.iterator();
    const bool closes = detail::match_rule<Close, A, Action, Control>(in, run);
    in.iterator() = start;
    return !closes && detail::match_rule<any_char, A, Action, Control>(in, run);
  }
};

// (" " / "\t" / "\n" / "\r\n" / "\r")+ : the body of every grammar's WHITESPACE. Each of the
// four bytes starts an alternative and "\r\n" is two of them, so the rule takes exactly the
// longest run of these bytes, which is how it is written.
struct blanks : pegtl::plus<pegtl::one<' ', '\t', '\n', '\r'>> {};

// ---------------------------------------------------------------------------------------------
// Leads of the PEGTL rules and of this layer's combinators (see "First bytes")

namespace detail {

namespace pi = pegtl::internal;

// The lead of the elements in order, with `Skip` between them (none when it is void); an
// element is looked at only when all before it can match empty.
template <class Grammar, unsigned Depth, class Skip, class Rule, class... Rules>
constexpr Lead sequence_lead() {
  constexpr Lead head = lead_of<Grammar, Rule, Depth>();
  if constexpr (sizeof...(Rules) == 0 || !head.may_be_empty) {
    return head;
  } else if constexpr (std::is_void_v<Skip>) {
    return then(head, sequence_lead<Grammar, Depth, Skip, Rules...>());
  } else {
    return then(head, then(lead_of<Grammar, Skip, Depth>(),
                           sequence_lead<Grammar, Depth, Skip, Rules...>()));
  }
}

template <class Grammar, unsigned Depth, class... Rules>
constexpr Lead choice_lead() {
  const Lead leads[] = {lead_of<Grammar, Rules, Depth>()...};
  Lead lead = leads[0];
  for (const Lead& next : leads) lead = either(lead, next);
  return lead;
}

// One byte out of a set: whatever the rule's own test accepts.
template <class Rule>
constexpr Lead byte_lead() {
  return {ByteSet::where([](char c) { return Rule::test(c); }), false, true};
}

template <class Grammar, unsigned Depth, pi::result_on_found R, char... Cs>
struct lead_traits<Grammar, pi::one<R, pi::peek_char, Cs...>, Depth> {
  static constexpr Lead value = byte_lead<pi::one<R, pi::peek_char, Cs...>>();
};
template <class Grammar, unsigned Depth, pi::result_on_found R, char Lo, char Hi>
struct lead_traits<Grammar, pi::range<R, pi::peek_char, Lo, Hi>, Depth> {
  static constexpr Lead value = byte_lead<pi::range<R, pi::peek_char, Lo, Hi>>();
};
template <class Grammar, unsigned Depth, char... Cs>
struct lead_traits<Grammar, pi::ranges<pi::peek_char, Cs...>, Depth> {
  static constexpr Lead value = byte_lead<pi::ranges<pi::peek_char, Cs...>>();
};
template <class Grammar, unsigned Depth, char C, char... Cs>
struct lead_traits<Grammar, pi::string<C, Cs...>, Depth> {
  static constexpr Lead value{ByteSet::where([](char c) { return c == C; }), false, true};
};
template <class Grammar, unsigned Depth>
struct lead_traits<Grammar, pi::any<pi::peek_char>, Depth> {
  static constexpr Lead value{ByteSet::all(), false, true};
};
// A well-formed UTF-8 sequence starts with an ASCII byte or a lead byte from C2 to F4.
template <class Grammar, unsigned Depth, bool (*Accept)(char32_t)>
struct lead_traits<Grammar, char_class<Accept>, Depth> {
  static constexpr Lead value{ByteSet::where([](char c) {
                                const auto b = static_cast<unsigned char>(c);
                                return b < 0x80 || (b >= 0xc2 && b <= 0xf4);
                              }),
                              false, true};
};
// A comment starts with its opener; without one it fails before looking at anything else.
template <class Grammar, unsigned Depth, char O, char... Os, char... Cs>
struct lead_traits<Grammar, delimited<pegtl::ascii::string<O, Os...>, pegtl::ascii::string<Cs...>>,
                   Depth> {
  static constexpr Lead value{ByteSet::where([](char c) { return c == O; }), false, true};
};
template <class Grammar, unsigned Depth>
struct lead_traits<Grammar, pi::success, Depth> {
  static constexpr Lead value = empty_lead;
};
template <class Grammar, unsigned Depth>
struct lead_traits<Grammar, pi::failure, Depth> {
  static constexpr Lead value{ByteSet{}, false, true};
};
template <class Grammar, unsigned Depth>
struct lead_traits<Grammar, pi::bof, Depth> {
  static constexpr Lead value = empty_lead;
};
template <class Grammar, unsigned Depth>
struct lead_traits<Grammar, pi::eof, Depth> {
  static constexpr Lead value = empty_lead;
};
template <class Grammar, unsigned Depth, class... Rules>
struct lead_traits<Grammar, pi::seq<Rules...>, Depth> {
  static constexpr Lead value = sequence_lead<Grammar, Depth, void, Rules...>();
};
template <class Grammar, unsigned Depth, class... Rules>
struct lead_traits<Grammar, pi::sor<Rules...>, Depth> {
  static constexpr Lead value = choice_lead<Grammar, Depth, Rules...>();
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, pi::opt<Rule>, Depth> {
  static constexpr Lead value = optional(lead_of<Grammar, Rule, Depth>());
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, pi::star<Rule>, Depth> {
  static constexpr Lead value = optional(lead_of<Grammar, Rule, Depth>());
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, pi::plus<Rule>, Depth> {
  static constexpr Lead value = lead_of<Grammar, Rule, Depth>();
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, pi::not_at<Rule>, Depth> {
  static constexpr Lead value{ByteSet{}, true, none_throughout<tracked_rule, Grammar, Rule>()};
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, pi::at<Rule>, Depth> {
  static constexpr Lead value{ByteSet{}, true, none_throughout<tracked_rule, Grammar, Rule>()};
};

template <class Grammar, unsigned Depth, class Whitespace, class... Comment>
struct lead_traits<Grammar, skip<Whitespace, Comment...>, Depth> {
  static constexpr Lead value = optional(choice_lead<Grammar, Depth, Whitespace, Comment...>());
};
template <class Grammar, unsigned Depth, class Skip, class... Rules>
struct lead_traits<Grammar, seq<Skip, Rules...>, Depth> {
  static constexpr Lead value = sequence_lead<Grammar, Depth, Skip, Rules...>();
};
template <class Grammar, unsigned Depth, class... Rules>
struct lead_traits<Grammar, sor<Rules...>, Depth> {
  static constexpr Lead value = choice_lead<Grammar, Depth, Rules...>();
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, opt<Rule>, Depth> {
  static constexpr Lead value = optional(lead_of<Grammar, Rule, Depth>());
};
template <class Grammar, unsigned Depth, class Skip, class Rule>
struct lead_traits<Grammar, star<Skip, Rule>, Depth> {
  static constexpr Lead value = optional(lead_of<Grammar, Rule, Depth>());
};
template <class Grammar, unsigned Depth, class Skip, class Rule>
struct lead_traits<Grammar, plus<Skip, Rule>, Depth> {
  static constexpr Lead value = lead_of<Grammar, Rule, Depth>();
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, not_at<Rule>, Depth> {
  static constexpr Lead value{ByteSet{}, true, none_throughout<tracked_rule, Grammar, Rule>()};
};
template <class Grammar, unsigned Depth, class Rule>
struct lead_traits<Grammar, at<Rule>, Depth> {
  static constexpr Lead value{ByteSet{}, true, none_throughout<tracked_rule, Grammar, Rule>()};
};

// A rule built of others, where one test of the first byte can spare several.
template <class Rule>
constexpr bool is_compound() {
  if constexpr (requires { typename Rule::subs_t; }) {
    return !std::is_same_v<typename Rule::subs_t, pegtl::empty_list>;
  } else {
    return false;
  }
}

template <class Grammar, class Rule>
struct grammar_rule
    : std::bool_constant<index_of<Rule, typename Grammar::rules>::value != no_rule> {};

// A rule that makes a node and holds other grammar rules.
template <class Grammar, class Rule>
struct nesting_node_rule;

// True when `Rule`'s definition holds no rule of the grammar at any depth.
template <class Grammar, class Rule>
constexpr bool holds_no_grammar_rule() {
  if constexpr (requires { typename Rule::subs_t; }) {
    return none_of<grammar_rule, Grammar, 1>(typename Rule::subs_t{});
  } else {
    return false;
  }
}

template <class Grammar, class Rule>
struct nesting_node_rule
    : std::bool_constant<makes_node<Grammar, Rule> && !holds_no_grammar_rule<Grammar, Rule>()> {};

// Whether a rule can hold itself: a search through the rules' parts that does not enter a
// part twice on one path.
template <class Rule>
struct parts_of {
  using type = pegtl::empty_list;
};
template <class Rule>
requires requires { typename Rule::subs_t; }
struct parts_of<Rule> {
  using type = typename Rule::subs_t;
};
template <class Rule, class List>
struct listed;
template <class Rule, class... Rules>
struct listed<Rule, pegtl::type_list<Rules...>> : std::disjunction<std::is_same<Rule, Rules>...> {};
template <class List, class Rule>
struct appended;
template <class... Rules, class Rule>
struct appended<pegtl::type_list<Rules...>, Rule> {
  using type = pegtl::type_list<Rules..., Rule>;
};

template <class Target, class Path, class Rule>
struct reaches;
template <class Target, class Path, class Parts>
struct part_reaches : std::false_type {};
template <class Target, class Path, class... Rules>
struct part_reaches<Target, Path, pegtl::type_list<Rules...>>
    : std::disjunction<reaches<Target, Path, Rules>...> {};
template <class Target, class Path, class Rule>
struct reaches_below
    : part_reaches<Target, typename appended<Path, Rule>::type, typename parts_of<Rule>::type> {};
template <class Target, class Path, class Rule>
struct reaches
    : std::disjunction<
          std::is_same<Rule, Target>,
          std::conjunction<std::negation<listed<Rule, Path>>, reaches_below<Target, Path, Rule>>> {
};

// True when `Rule` can hold itself at some depth. Only such rules can nest without bound.
template <class Rule>
inline constexpr bool holds_itself =
    part_reaches<Rule, pegtl::type_list<Rule>, typename parts_of<Rule>::type>::value;

// True when `Rule` matches exactly one byte out of a set and is not a grammar rule: one,
// range and ranges over bytes, and choices among them.
template <class Grammar, class RuleT>
struct one_byte : std::false_type {};
template <class Grammar, class Rule>
constexpr bool is_one_byte() {
  if constexpr (grammar_rule<Grammar, Rule>::value || !requires { typename Rule::rule_t; }) {
    return false;
  } else {
    return one_byte<Grammar, typename Rule::rule_t>::value;
  }
}
template <class Grammar, pi::result_on_found R, char... Cs>
struct one_byte<Grammar, pi::one<R, pi::peek_char, Cs...>> : std::true_type {};
template <class Grammar, pi::result_on_found R, char Lo, char Hi>
struct one_byte<Grammar, pi::range<R, pi::peek_char, Lo, Hi>> : std::true_type {};
template <class Grammar, char... Cs>
struct one_byte<Grammar, pi::ranges<pi::peek_char, Cs...>> : std::true_type {};
template <class Grammar, class... Rules>
struct one_byte<Grammar, pi::sor<Rules...>>
    : std::bool_constant<(is_one_byte<Grammar, Rules>() && ...)> {};

template <class Grammar, class RuleT>
struct byte_run_traits {
  static constexpr int least = -1;
};
template <class Grammar, class Rule>
struct byte_run_traits<Grammar, pi::plus<Rule>> {
  static constexpr int least = is_one_byte<Grammar, Rule>() ? 1 : -1;
};
template <class Grammar, class Rule>
struct byte_run_traits<Grammar, pi::star<Rule>> {
  static constexpr int least = is_one_byte<Grammar, Rule>() ? 0 : -1;
};
template <class Grammar, class Rule>
constexpr int byte_run_least() {
  if constexpr (requires { typename Rule::rule_t; }) {
    return byte_run_traits<Grammar, typename Rule::rule_t>::least;
  } else {
    return -1;
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// The control

// The control of a grammar: makes nodes for the rules the grammar lists, tracks failures,
// counts nesting, and refuses by their first byte the rules whose lead settles it (grammar
// rules, and compound rules inside them). Pass `control<Grammar>::type` to PEGTL.
template <class Grammar>
struct control {
  template <class Rule>
  struct type : pegtl::normal<Rule> {
    using grammar = Grammar;
    static constexpr std::size_t index = rule_index<Grammar, Rule>;
    static constexpr bool makes_node = detail::makes_node<Grammar, Rule>;
    static constexpr bool tracked = detail::is_tracked<Grammar, Rule>;
    // A run of bytes tests its first byte anyway, so it is not refused in front.
    static constexpr bool refusable =
        (index != detail::no_rule ||
         (detail::is_compound<Rule>() && detail::body_lead<Grammar, Rule>().selective())) &&
        detail::body_lead<Grammar, Rule>().settled_by_first_byte() &&
        detail::byte_run_least<Grammar, Rule>() < 1;
    static constexpr detail::Lead lead = detail::body_lead<Grammar, Rule>();
    // A normal rule that holds no tracked rule: its success leaves no trace but its nodes
    // and its end, so the parse may remember it and replay it.
    static constexpr bool replayable =
        makes_node && detail::none_of<detail::tracked_rule, Grammar, 1>(typename Rule::subs_t{});
    // Only a rule that can hold itself counts towards the nesting limit: any deeper nesting
    // repeats one.
    using Guard =
        std::conditional_t<detail::holds_itself<Rule>, detail::DepthGuard, detail::NoDepthGuard>;
    // A normal rule whose parts hold no normal rule but atomic ones is inlined where it is
    // used too, unless it is replayable: those are the texts of a grammar, tried from several
    // places, and their loops are kept once.
    static constexpr bool flat =
        !replayable &&
        detail::none_of<detail::nesting_node_rule, Grammar, 1>(typename Rule::subs_t{});
    // A grammar rule that holds no other: it cannot nest, and makes at most its own node.
    static constexpr bool leaf =
        index != detail::no_rule && detail::holds_no_grammar_rule<Grammar, Rule>();

    // Where the code goes: everything is inlined where it is used except the attempts of
    // normal rules that hold other normal rules, and of texts, each of which is one function.
    // So a refusal by first byte, a rule outside the grammar, a silent rule, an atomic rule
    // and a normal rule of atomic ones cost no call.
    template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
              template <class...> class Control, class ParseInput>
    [[nodiscard, gnu::always_inline]] static inline bool match(ParseInput& in, detail::Run& run) {
      if constexpr (refusable) {
        if (detail::refused(in, lead.first)) {
          if constexpr (tracked) {
            run.track_alone(static_cast<std::uint32_t>(index), false, in.byte());
          }
          return false;
        }
      }
      if constexpr (index == detail::no_rule || (leaf && !makes_node)) {
        return body<A, M, Action, Control>(in, run);
      } else if constexpr (!makes_node) {
        const Guard depth(run);
        return body<A, M, Action, Control>(in, run);
      } else if constexpr (leaf) {
        // Nothing inside records a failure or makes a node: the mark is the same at the end,
        // and the node is written once, on success.
        const std::size_t start = in.byte();
        const bool matched = body<A, M, Action, Control>(in, run);
        if (matched) run.add_leaf(static_cast<std::uint32_t>(index), start, in.byte());
        if constexpr (tracked) {
          run.track_alone(static_cast<std::uint32_t>(index), matched, start);
        }
        return matched;
      } else if constexpr (flat) {
        return attempt_here<A, M, Action, Control>(in, run);
      } else {
        return attempt<A, M, Action, Control>(in, run);
      }
    }

    template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
              template <class...> class Control, class ParseInput>
    [[nodiscard, gnu::noinline]] static bool attempt(ParseInput& in, detail::Run& run) {
      return attempt_here<A, M, Action, Control>(in, run);
    }

    template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
              template <class...> class Control, class ParseInput>
    [[nodiscard, gnu::always_inline]] static inline bool attempt_here(ParseInput& in,
                                                                      detail::Run& run) {
      if constexpr (replayable) {
        const std::size_t start = in.byte();
        const bool outside = run.lookahead == detail::Lookahead::none;
        std::size_t end = 0;
        if (outside && run.replay(static_cast<std::uint32_t>(index), start, end)) {
          in.bump(end - start);
          return true;
        }
        const std::uint32_t first = run.node_count();  // where the rule's node will be
        const bool matched = attempt_node<A, M, Action, Control>(in, run);
        if (matched && outside) {
          run.remember(static_cast<std::uint32_t>(index), start, in.byte(), first);
        }
        return matched;
      } else {
        return attempt_node<A, M, Action, Control>(in, run);
      }
    }

    template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
              template <class...> class Control, class ParseInput>
    [[nodiscard, gnu::always_inline]] static inline bool attempt_node(ParseInput& in,
                                                                      detail::Run& run) {
      const Guard depth(run);
      const std::size_t start = in.byte();
      const detail::AttemptMark mark = run.mark_attempts(start);
      const std::uint32_t node = run.open(static_cast<std::uint32_t>(index), start);
      const bool matched = body<A, M, Action, Control>(in, run);
      if (matched) {
        run.close(node, in.byte());
      } else {
        run.drop(node);
      }
      if constexpr (tracked) run.track(static_cast<std::uint32_t>(index), matched, start, mark);
      return matched;
    }

    // The rule's own definition; a repetition of one byte out of a set is one tight loop.
    template <pegtl::apply_mode A, pegtl::rewind_mode M, template <class...> class Action,
              template <class...> class Control, class ParseInput>
    [[nodiscard, gnu::always_inline]] static inline bool body(ParseInput& in, detail::Run& run) {
      constexpr int least = detail::byte_run_least<Grammar, Rule>();
      if constexpr (least >= 0) {
        const std::size_t length = detail::byte_run(in, lead.first);
        if (length < static_cast<std::size_t>(least)) return false;
        in.bump(length);
        return true;
      } else if constexpr (requires { Rule::match(in); }) {
        // No actions run and the control's notifications do nothing: the rule is matched
        // directly, as PEGTL would.
        return Rule::match(in);
      } else {
        return Rule::template match<A, M, Action, Control>(in, run);
      }
    }
  };
};

// ---------------------------------------------------------------------------------------------
// Parsing

// Parses `text` from `Entry` into `tree`. Returns nothing on success, the error otherwise
// (the tree is then empty). Does not allocate once the tree's buffers have grown.
// REQUIRES: `text` outlives the walk of `tree`; text.size() < 2^32.
template <class Grammar, class Entry>
[[nodiscard]] std::optional<ParseError> parse(std::string_view text, Tree& tree) {
  static_assert(detail::names_of<typename Grammar::rules>::size <= detail::max_rules,
                "failure tracking keeps at most 64 rules");
  detail::Run run(tree, text, rule_names<Grammar>);
  pegtl::memory_input<pegtl::tracking_mode::lazy, pegtl::eol::lf_crlf, const char*> in(
      text.data(), text.size(), "");
  // What pegtl::parse does, without its call.
  if (control<Grammar>::template type<Entry>::template match<
          pegtl::apply_mode::action, pegtl::rewind_mode::required, pegtl::nothing,
          control<Grammar>::template type>(in, run)) {
    run.finish();
    return std::nullopt;
  }
  return run.error();
}

}  // namespace corrax::peg

// Grammar analysis sees the combinators as their PEGTL counterparts: skipping never consumes
// on its own account, so it cannot hide or create a loop.
namespace tao::pegtl {
template <class Name, class W, class... C>
struct analyze_traits<Name, corrax::peg::skip<W, C...>> : analyze_opt_traits<W, C...> {};
template <class Name, class S, class... R>
struct analyze_traits<Name, corrax::peg::seq<S, R...>>
    : analyze_traits<Name, typename seq<R...>::rule_t> {};
template <class Name, class S, class R>
struct analyze_traits<Name, corrax::peg::star<S, R>>
    : analyze_traits<Name, typename star<R>::rule_t> {};
template <class Name, class S, class R>
struct analyze_traits<Name, corrax::peg::plus<S, R>>
    : analyze_traits<Name, typename plus<R>::rule_t> {};
template <class Name, class R>
struct analyze_traits<Name, corrax::peg::opt<R>> : analyze_traits<Name, typename opt<R>::rule_t> {};
template <class Name, class... R>
struct analyze_traits<Name, corrax::peg::sor<R...>>
    : analyze_traits<Name, typename sor<R...>::rule_t> {};
template <class Name, class R>
struct analyze_traits<Name, corrax::peg::not_at<R>>
    : analyze_traits<Name, typename not_at<R>::rule_t> {};
template <class Name, class R>
struct analyze_traits<Name, corrax::peg::at<R>> : analyze_traits<Name, typename at<R>::rule_t> {};
template <class Name, bool (*Accept)(char32_t)>
struct analyze_traits<Name, corrax::peg::detail::char_class<Accept>> : analyze_any_traits<> {};
template <class Name, class Open, class Close>
struct analyze_traits<Name, corrax::peg::delimited<Open, Close>> : analyze_any_traits<> {};
}  // namespace tao::pegtl
