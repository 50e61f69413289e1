// Compile-time analysis of a grammar's rules for the parse's shortcuts: each rule's lead (the
// bytes it can begin with, whether it can match empty, whether its failure leaves a trace),
// runs of one-byte classes, and which rules can hold themselves or other grammar rules.
//
// Internal to the PEG layer: included by corrax/src/peg.h, never on its own.
#pragma once

#include <array>
#include <cstddef>
#include <tao/pegtl.hpp>
#include <type_traits>

namespace corrax::peg {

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

namespace detail {
template <bool (*Accept)(char32_t)>
struct char_class;
}  // namespace detail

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

template <class Grammar, class Rule>
constexpr std::array<bool, 256> first_bytes() {
  constexpr detail::ByteSet set = detail::lead_of<Grammar, Rule>().first;
  std::array<bool, 256> bytes{};
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = set.has[b];
  return bytes;
}

}  // namespace corrax::peg
