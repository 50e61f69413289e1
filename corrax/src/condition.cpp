#include "corrax/src/condition.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "corrax/src/util/fatal.h"
#include "corrax/src/util/numtext.h"

namespace corrax {
namespace {

// The built-in comparisons already give IEEE's answers for NaN: false, except for "!=".
struct NumPred {
  std::string_view text;
  bool (*holds)(double a, double b);
};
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
constexpr StrPred str_preds[] = {
    {"eq", [](std::string_view a, std::string_view b) { return a == b; }},
    {"neq", [](std::string_view a, std::string_view b) { return a != b; }},
    {"contains",
     [](std::string_view a, std::string_view b) { return a.find(b) != std::string_view::npos; }},
    {"startswith", [](std::string_view a, std::string_view b) { return a.starts_with(b); }},
    {"endswith", [](std::string_view a, std::string_view b) { return a.ends_with(b); }},
};

// The table entry of an operator node. The grammar admits only the tabled texts.
template <class Pred, std::size_t N>
const Pred& predicate_of(const Pred (&preds)[N], peg::Node node) {
  const std::string_view text = node.text();
  const Pred* pred = std::find_if(std::begin(preds), std::end(preds),
                                  [&](const Pred& p) { return p.text == text; });
  if (pred == std::end(preds)) fatal("Unexpected predicate: " + std::string(text));
  return *pred;
}

// The segment `var` is bound to; an unbound variable stops the process.
const CXSegment& binding(peg::Node var, const Matching& matching, Lexicon& lexicon) {
  const CXSegment* bound = matching.find(lexicon.intern("var", var.text(), true));
  if (bound == nullptr) fatal("number segment");
  return *bound;
}

// Whether one `v_expr` holds. Its second term is fetched and computed only after the first.
bool holds(peg::Node v_expr, const Matching& matching, Lexicon& lexicon) {
  const peg::Nodes children = v_expr.children();
  auto child = children.begin();
  if (child == children.end()) fatal("1st term");
  const peg::Node first = *child;
  if (++child == children.end()) fatal("the condition's pred");
  const peg::Node pred = *child;
  const auto second = [&] {
    if (++child == children.end()) fatal("2st term");
    return *child;
  };
  if (pred.is<cgrammar::Grammar, cgrammar::num_pred>()) {
    const NumPred& op = predicate_of(num_preds, pred);
    const double a = CParser::compile_num(first, matching, lexicon);
    return op.holds(a, CParser::compile_num(second(), matching, lexicon));
  }
  if (pred.is<cgrammar::Grammar, cgrammar::str_pred>()) {
    const StrPred& op = predicate_of(str_preds, pred);
    const std::string_view a = CParser::compile_str(first, matching, lexicon);
    return op.holds(a, CParser::compile_str(second(), matching, lexicon));
  }
  fatal("Unexpected predicate: " + std::string(pred.name()));
}

}  // namespace

bool CParser::check_conditions(std::string_view text, const Matching& matching, Lexicon& lexicon) {
  thread_local peg::Tree tree;
  if (const auto error = peg::parse<cgrammar::Grammar, cgrammar::conditions>(text, tree)) {
    fatal(exprlang::parse_failure("These do not seem like conditions: ", text, *error, matching));
  }
  const peg::Nodes comparisons = tree.top().front().children();
  return std::all_of(comparisons.begin(), comparisons.end(),
                     [&](peg::Node v_expr) { return holds(v_expr, matching, lexicon); });
}

double CParser::compile_num(peg::Node term, const Matching& matching, Lexicon& lexicon) {
  if (term.is<cgrammar::Grammar, cgrammar::v_decimal>()) {
    const std::optional<double> value = read_number(term.text());
    if (!value) fatal("a number");
    return *value;
  }
  if (term.is<cgrammar::Grammar, cgrammar::var>()) {
    const std::string_view text = binding(term, matching, lexicon).text;
    const std::optional<double> value = read_number(text);
    if (!value) {
      fatal(exprlang::quoted_failure("This does not seem like a number: ", text, number_error(text),
                                     matching));
    }
    return *value;
  }
  fatal("Unexpected expression: " + std::string(term.name()));
}

std::string_view CParser::compile_str(peg::Node term, const Matching& matching, Lexicon& lexicon) {
  if (term.is<cgrammar::Grammar, cgrammar::v_string>()) return term.text();
  if (term.is<cgrammar::Grammar, cgrammar::var>()) return binding(term, matching, lexicon).text;
  fatal("Unexpected expression: " + std::string(term.name()));
}

}  // namespace corrax
