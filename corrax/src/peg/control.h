// The control of a grammar, which PEGTL calls for every rule: nodes, failure tracking,
// nesting, refusal by the first byte, replay, and where the code is inlined; and `parse`.
//
// Internal to the PEG layer: included by corrax/src/peg.h, never on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tao/pegtl.hpp>
#include <type_traits>

namespace corrax::peg {

// ---------------------------------------------------------------------------------------------
// The control

// The control of a grammar: makes nodes for the rules the grammar lists, tracks failures,
// counts nesting, and refuses by their first byte the rules whose lead settles it (grammar
// rules, and compound rules inside them). Pass `control<Grammar, S>::type` to PEGTL. With
// Shortcuts::off every rule is attempted in full and nothing is replayed; the combinators
// ask `shortcuts` too.
template <class Grammar, Shortcuts S>
struct control {
  template <class Rule>
  struct type : pegtl::normal<Rule> {
    using grammar = Grammar;
    static constexpr bool shortcuts = S == Shortcuts::on;
    static constexpr std::size_t index = rule_index<Grammar, Rule>;
    static constexpr bool makes_node = detail::makes_node<Grammar, Rule>;
    static constexpr bool tracked = detail::is_tracked<Grammar, Rule>;
    // A run of bytes tests its first byte anyway, so it is not refused in front.
    static constexpr bool refusable =
        shortcuts &&
        (index != detail::no_rule ||
         (detail::is_compound<Rule>() && detail::body_lead<Grammar, Rule>().selective())) &&
        detail::body_lead<Grammar, Rule>().settled_by_first_byte() &&
        detail::byte_run_least<Grammar, Rule>() < 1;
    static constexpr detail::Lead lead = detail::body_lead<Grammar, Rule>();
    // A normal rule that holds no tracked rule: its success leaves no trace but its nodes
    // and its end, so the parse may remember it and replay it. The same rules untracked:
    // remembering the others costs more than replaying them spares.
    static constexpr bool replayable =
        shortcuts && makes_node &&
        detail::none_of<detail::tracked_rule, typename detail::with_tracking<Grammar>::type, 1>(
            typename Rule::subs_t{});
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
      if constexpr (index == detail::no_rule || (shortcuts && leaf && !makes_node)) {
        return body<A, M, Action, Control>(in, run);
      } else if constexpr (!makes_node) {
        const Guard depth(run);
        return body<A, M, Action, Control>(in, run);
      } else if constexpr (shortcuts && leaf) {
        // Nothing inside records a failure or makes a node: the mark is the same at the end,
        // and the node is written once, on success.
        const std::size_t start = in.byte();
        const bool matched = body<A, M, Action, Control>(in, run);
        if (matched) run.add_leaf(static_cast<std::uint32_t>(index), start, in.byte());
        if constexpr (tracked) {
          run.track_alone(static_cast<std::uint32_t>(index), matched, start);
        }
        return matched;
      } else if constexpr (shortcuts && flat) {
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
      detail::AttemptMark mark{};
      if constexpr (tracked) mark = run.mark_attempts(start);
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
      if constexpr (shortcuts && least >= 0) {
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
// Parsing (declared in peg.h)

namespace detail {

// True when a rule of the grammar can hold itself, so that a parse counts its nesting.
template <class List>
struct any_nests;
template <class... Rules>
struct any_nests<rule_list<Rules...>> : std::bool_constant<(holds_itself<Rules> || ...)> {};

// One pass of the parse of `text` from `Entry` with the control of `Grammar`: true, with the
// tree filled, when it matches.
template <class Grammar, class Entry, Shortcuts S>
bool parse_pass(detail::Run& run, std::string_view text) {
  pegtl::memory_input<pegtl::tracking_mode::lazy, pegtl::eol::lf_crlf, const char*> in(
      text.data(), text.size(), "");
  // What pegtl::parse does, without its call.
  if (!control<Grammar, S>::template type<Entry>::template match<
          pegtl::apply_mode::action, pegtl::rewind_mode::required, pegtl::nothing,
          control<Grammar, S>::template type>(in, run)) {
    return false;
  }
  run.finish();
  return true;
}

}  // namespace detail

template <class Grammar, class Entry, Shortcuts S>
std::optional<ParseError> parse(std::string_view text, Tree& tree) {
  static_assert(detail::names_of<typename Grammar::rules>::size <= detail::max_rules,
                "failure tracking keeps at most 64 rules");
  // Where rules nest, a rule refused untracked would have counted towards the nesting limit
  // tracked; elsewhere the untracked pass decides every successful parse.
  if constexpr (S == Shortcuts::on && !detail::any_nests<typename Grammar::rules>::value) {
    detail::Run untracked(tree, text, rule_names<Grammar>);
    if (detail::parse_pass<detail::untracked<Grammar>, Entry, S>(untracked, text)) {
      return std::nullopt;
    }
  }
  detail::Run run(tree, text, rule_names<Grammar>);
  if (detail::parse_pass<Grammar, Entry, S>(run, text)) return std::nullopt;
  return run.error();
}

}  // namespace corrax::peg
