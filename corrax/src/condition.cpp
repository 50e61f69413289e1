// The condition checker: parses a conditions section and evaluates its comparisons in order.
#include "corrax/src/condition.h"

#include <algorithm>
#include <string>

#include "corrax/src/util/failure.h"
#include "corrax/src/util/numtext.h"

namespace corrax {
namespace {

// The built-in comparisons already give IEEE's answers for NaN: false, except for "!=".
struct NumPred {
  std::string_view text;
  bool (*holds)(double a, double b);
};
// Lookup compares whole texts, so the order of entries is free here; it is the grammar that must
// try "<=" before "<", or "<= 3" would be read as "<" with "= 3" left behind.
constexpr NumPred num_preds[] = {
    {"==", [](double a, double b) { return a == b; }},
    {"!=", [](double a, double b) { return a != b; }},
    {"<=", [](double a, double b) { return a <= b; }},
    {">=", [](double a, double b) { return a >= b; }},
    {"<", [](double a, double b) { return a < b; }},
    {">", [](double a, double b) { return a > b; }},
};

struct StrPred {
  std::string_view text;
  bool (*holds)(std::string_view a, std::string_view b);
};
// These compare bytes, with no case folding. An empty second text, which a bound variable could
// supply, makes the last three true for every first text.
constexpr StrPred str_preds[] = {
    {"eq", [](std::string_view a, std::string_view b) { return a == b; }},
    {"neq", [](std::string_view a, std::string_view b) { return a != b; }},
    {"contains",
     [](std::string_view a, std::string_view b) { return a.find(b) != std::string_view::npos; }},
    {"startswith", [](std::string_view a, std::string_view b) { return a.starts_with(b); }},
    {"endswith", [](std::string_view a, std::string_view b) { return a.ends_with(b); }},
};

}  // namespace

// Whether one `v_expr` holds. Its second term is fetched and computed only after the first.
bool CParser::holds(peg::Node v_expr, const Matching& matching) {
  const peg::Nodes children = v_expr.children();
  auto child = children.begin();
  if (child == children.end()) fail("1st term");
  const peg::Node first = *child;
  if (++child == children.end()) fail("the condition's pred");
  const peg::Node pred = *child;
  // Each call advances the shared iterator, so it may be called only once, and only after the
  // predicate has been read.
  const auto second = [&] {
    if (++child == children.end()) fail("2st term");
    return *child;
  };
  if (pred.is<cgrammar::Grammar, cgrammar::num_pred>()) {
    const NumPred& op = exprlang::table_entry(num_preds, pred, "Unexpected predicate: ");
    // Computed in its own statement because C++ leaves the order of call arguments open; this way
    // a failure of the first term is reported before the second is touched.
    const double a = compile_num(first, matching);
    return op.holds(a, compile_num(second(), matching));
  }
  if (pred.is<cgrammar::Grammar, cgrammar::str_pred>()) {
    const StrPred& op = exprlang::table_entry(str_preds, pred, "Unexpected predicate: ");
    const std::string_view a = compile_str(first, matching);
    return op.holds(a, compile_str(second(), matching));
  }
  fail("Unexpected predicate: " + std::string(pred.name()));
}

std::optional<peg::ParseError> CParser::parse(std::string_view text, peg::Tree& tree) {
  return peg::parse<cgrammar::Grammar, cgrammar::conditions>(text, tree);
}

bool CParser::check_conditions(std::string_view text, const Matching& matching) {
  if (const auto error = parse(text, tree_)) {
    fail(exprlang::parse_failure("These do not seem like conditions: ", text, *error, matching));
  }
  // The entry rule is silent, so the front node is the rconditions list, with EOI after it;
  // separators leave no nodes, and each child is one v_expr.
  const peg::Nodes comparisons = tree_.top().front().children();
  // all_of stops at the first false result: for "<X> == 3; <Y> < 2" with <X> bound to 4, <Y> is
  // never looked up and may be unbound.
  return std::all_of(comparisons.begin(), comparisons.end(),
                     [&](peg::Node v_expr) { return holds(v_expr, matching); });
}

// The grammar lets any kind of term stand beside any operator, so the kind is checked here: a
// string literal under "<" parses but reaches the last failure.
double CParser::compile_num(peg::Node term, const Matching& matching) {
  if (term.is<cgrammar::Grammar, cgrammar::v_decimal>()) {
    const std::optional<double> value = read_number(term.text());
    if (!value) fail("a number");
    return *value;
  }
  if (term.is<cgrammar::Grammar, cgrammar::var>()) {
    const std::string_view text =
        exprlang::bound_segment(term, matching, lexicon, "number segment").text;
    // Bindings hold text, so the number is read anew at every use, and text that is no number
    // fails with its reason and the matching.
    const std::optional<double> value = read_number(text);
    if (!value) {
      fail(exprlang::quoted_failure("This does not seem like a number: ", text, number_error(text),
                                    matching));
    }
    return *value;
  }
  fail("Unexpected expression: " + std::string(term.name()));
}

// A decimal literal fails here, yet a variable bound to digits is taken as its text: "3" and "3.0"
// are equal under "==" but not under "eq".
std::string_view CParser::compile_str(peg::Node term, const Matching& matching) {
  if (term.is<cgrammar::Grammar, cgrammar::v_string>()) return term.text();
  if (term.is<cgrammar::Grammar, cgrammar::var>()) {
    return exprlang::bound_segment(term, matching, lexicon, "number segment").text;
  }
  fail("Unexpected expression: " + std::string(term.name()));
}

}  // namespace corrax
