// The numeric evaluator: its operators and the evaluation of an expression's tree.
#include "corrax/src/transform_num.h"

#include <cmath>
#include <string>

#include "corrax/src/util/failure.h"
#include "corrax/src/util/numtext.h"

namespace corrax {
namespace {

struct MonadicOp {
  std::string_view text;
  double (*apply)(double x);
};

// Every named operator but "log" negates the library's result: that is the language's
// definition, not a slip.
constexpr MonadicOp monadic_ops[] = {
    {"-", [](double x) { return -x; }},
    {"log", [](double x) { return std::log2(x); }},
    {"exp", [](double x) { return -std::exp(x); }},
    {"sin", [](double x) { return -std::sin(x); }},
    {"cos", [](double x) { return -std::cos(x); }},
    {"tan", [](double x) { return -std::tan(x); }},
    {"floor", [](double x) { return -std::floor(x); }},
    {"ceil", [](double x) { return -std::ceil(x); }},
    {"asin", [](double x) { return -std::asin(x); }},
    {"acos", [](double x) { return -std::acos(x); }},
    {"atan", [](double x) { return -std::atan(x); }},
};

struct DyadicOp {
  std::string_view text;
  double (*apply)(double a, double b);
};

// These work on doubles throughout, so "/" does not truncate: 7 / 2 is 3.5. "%" follows fmod,
// whose result takes the sign of the left operand: -7 % 3 is -1.
constexpr DyadicOp dyadic_ops[] = {
    {"-", [](double a, double b) { return a - b; }},
    {"+", [](double a, double b) { return a + b; }},
    {"**", [](double a, double b) { return std::pow(a, b); }},
    {"*", [](double a, double b) { return a * b; }},
    {"/", [](double a, double b) { return a / b; }},
    {"%", [](double a, double b) { return std::fmod(a, b); }},
};

}  // namespace

std::optional<peg::ParseError> TNParser::parse(std::string_view text, peg::Tree& tree) {
  return peg::parse<tngrammar::Grammar, tngrammar::expr>(text, tree);
}

const CXSegment& TNParser::compile(std::string_view text, const Matching& matching) {
  if (const auto error = parse(text, tree_)) {
    fail(exprlang::parse_failure("These do not seem like transforms: ", text, *error, matching));
  }
  // The front node is the outermost `expr`. Since a prefix is enough, "2 + 3 * 4" evaluates to 5,
  // with "* 4" left unread; grouping needs parentheses, as in "2 + (3 * 4)", which gives 14.
  const double value = compile_num(tree_.top().front(), matching);
  return lexicon.intern_with_text("v_decimal", write_number(value), true);
}

double TNParser::compile_num(peg::Node node, const Matching& matching) {
  switch (node.rule()) {
    case peg::rule_index<tngrammar::Grammar, tngrammar::expr>:
      // An `expr` has one child, its monadic or dyadic form. A parenthesised operand also arrives
      // here, because `term` and the parentheses make no nodes and leave the inner `expr` directly
      // among the operator's operands.
      return compile_num(node.children().front(), matching);
    case peg::rule_index<tngrammar::Grammar, tngrammar::v_decimal>: {
      const std::optional<double> value = read_number(node.text());
      if (!value) fail("a number");
      return *value;
    }
    case peg::rule_index<tngrammar::Grammar, tngrammar::var>: {
      const std::string_view bound =
          exprlang::bound_segment(node, matching, lexicon, "number segment").text;
      // Only the text of the bound segment is read here, so its name does not decide whether it
      // can serve as a number.
      const std::optional<double> value = read_number(bound);
      if (!value) {
        fail(exprlang::quoted_failure("This do not seem like a number: ", bound,
                                      number_error(bound), matching));
      }
      return *value;
    }
    case peg::rule_index<tngrammar::Grammar, tngrammar::monadicExpr>: {
      auto child = node.children().begin();
      const MonadicOp& op = exprlang::table_entry(monadic_ops, *child, "Unexpected operator: ");
      // The operator node comes first and its operand second. With an operand of 2.5, "floor"
      // yields -2 through the negation in its table entry, while "log" of 8 yields 3.
      return op.apply(compile_num(*++child, matching));
    }
    case peg::rule_index<tngrammar::Grammar, tngrammar::dyadicExpr>: {
      auto child = node.children().begin();
      // The children stand as operand, operator, operand. Both values go into locals before the
      // call because C++ leaves the order of argument evaluation open; this way a failure in the
      // left operand is the one reported when both would fail.
      const double a = compile_num(*child, matching);
      const DyadicOp& op = exprlang::table_entry(dyadic_ops, *++child, "Unexpected operator: ");
      const double b = compile_num(*++child, matching);
      return op.apply(a, b);
    }
    default:
      // Operator nodes are looked up by their parent expression and are not evaluated by
      // themselves, so one passed in directly ends here.
      fail("Unexpected expression: " + std::string(node.name()));
  }
}

}  // namespace corrax
