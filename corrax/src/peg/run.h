// The state of one parse: the node buffer, failure tracking, the nesting count, and the
// remembered success that a rule tried again at the same place replays.
//
// Internal to the PEG layer: included by corrax/src/peg.h, never on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tao/pegtl.hpp>

namespace corrax::peg {

// ---------------------------------------------------------------------------------------------
// The state of one parse

namespace detail {

enum class Lookahead : std::uint8_t { none, positive, negative };

// Rules nest this deep at most (counting the grammar rules that can hold themselves, since
// only they can nest without bound); deeper input fails instead of running out of stack.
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
class Run : public TreeBuilder {
 public:
  Run(Tree& tree, std::string_view text, const std::string_view* names)
      : TreeBuilder(tree, text, names) {}

  // Starts a node of `rule` at `begin`; makes none inside a lookahead (returns no_node).
  std::uint32_t open(std::uint32_t rule, std::size_t begin) {
    if (lookahead != Lookahead::none) return no_node;
    return TreeBuilder::open(rule, begin);
  }
  void close(std::uint32_t node, std::size_t end) {
    if (node != no_node) TreeBuilder::close(node, end);
  }
  void drop(std::uint32_t node) {
    if (node != no_node) count_ = node;
  }
  // Adds a node without children of `rule` over [begin, end); none inside a lookahead.
  [[gnu::always_inline]] void add_leaf(std::uint32_t rule, std::size_t begin, std::size_t end) {
    if (lookahead != Lookahead::none) return;
    TreeBuilder::add_leaf(rule, begin, end);
  }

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

  // Counts one more level of nesting; fails past max_depth.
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

  void move_memo();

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

// A grammar with failure tracking left out: the first pass of a parse of a grammar that
// cannot nest. Tracking never changes what matches, only what a failed parse reports, so a
// successful pass gives the parse's tree; only a failed one is parsed again, tracked, for
// its error. Without tracking more rules leave no trace when they fail, so more of them
// are refused by the byte in front.
template <class Grammar>
struct untracked {
  using rules = typename Grammar::rules;
  using nodes = typename Grammar::nodes;
};
template <class Grammar>
inline constexpr bool tracks_failures = true;
template <class Grammar>
inline constexpr bool tracks_failures<untracked<Grammar>> = false;
// The grammar with tracking, for either.
template <class Grammar>
struct with_tracking {
  using type = Grammar;
};
template <class Grammar>
struct with_tracking<untracked<Grammar>> {
  using type = Grammar;
};

// The rules of `Grammar` that make nodes, and among them those whose failures are tracked.
template <class Grammar, class Rule>
inline constexpr bool makes_node = index_of<Rule, typename Grammar::nodes>::value != no_rule;
template <class Grammar, class Rule>
inline constexpr bool is_tracked =
    tracks_failures<Grammar> && !is_skip_name(rule_name<Rule>()) && makes_node<Grammar, Rule>;

}  // namespace detail

}  // namespace corrax::peg
