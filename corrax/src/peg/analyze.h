// PEGTL's grammar analysis (`analyze<Rule>()`) over this layer's combinators.
//
// Internal to the PEG layer: included by corrax/src/peg.h, never on its own.
#pragma once

#include <tao/pegtl.hpp>
#include <tao/pegtl/contrib/analyze_traits.hpp>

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
