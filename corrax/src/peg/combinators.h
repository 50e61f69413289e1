// How the combinators, the character rules and the text loop match, with the shortcuts that
// the grammar's control allows (see lead.h).
//
// Internal to the PEG layer: included by corrax/src/peg.h, never on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <tao/pegtl.hpp>
#include <tuple>
#include <type_traits>
#include <utility>

#include "corrax/src/util/unicode.h"

namespace corrax::peg {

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
    if constexpr (Control<Whitespace>::shortcuts && lead<Grammar>.settled_by_first_byte()) {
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
    static_assert(Control<Whitespace>::shortcuts);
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
    if constexpr (Control<Whitespace>::shortcuts &&
                  detail::byte_run_least<Grammar, Whitespace>() >= 1) {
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
    if constexpr (Control<Before>::shortcuts && detail::lead_of<Grammar, Before>().may_be_empty) {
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

// Ordered choice: the first alternative that matches. An alternative that cannot begin with
// the byte in front is refused by its control before it is tried (see lead.h).
template <class... Rules>
struct sor {
  using rule_t = sor;
  using subs_t = pegtl::type_list<Rules...>;

  CORRAX_PEG_INLINE_MATCH_SIGNATURE {
    return (detail::match_rule<Rules, A, Action, Control>(in, run) || ...);
  }
};

namespace detail {
// Runs `Rule` as a lookahead of the given polarity: consumes nothing, makes no nodes.
template <bool Positive, class Rule, pegtl::apply_mode A, template <class...> class Action,
          template <class...> class Control, class ParseInput>
[[gnu::always_inline]] inline bool look(ParseInput& in, Run& run) {
  using Grammar = typename Control<Rule>::grammar;
  const auto start = in.iterator();
  if constexpr (Control<Rule>::shortcuts && none_throughout<node_rule, Grammar, Rule>()) {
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
    if constexpr (!Control<Close>::shortcuts ||
                  !detail::none_throughout<detail::node_rule, Grammar, Close>()) {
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

}  // namespace corrax::peg
