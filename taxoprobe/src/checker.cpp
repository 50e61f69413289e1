// taxoprobe-tell --check: the walk of the sources' grammars and the problems it reports.
#include "taxoprobe/src/checker.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "corrax/src/condition.h"
#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "corrax/src/transform.h"
#include "corrax/src/transform_num.h"
#include "corrax/src/transform_str.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/unicode.h"
#include "taxoprobe/src/factgrammar.h"
#include "taxoprobe/src/hints.h"

namespace taxoprobe {
namespace {

using corrax::peg::Node;
using corrax::peg::ParseError;
using corrax::peg::Tree;
namespace kg = corrax::kgrammar;

// The variables bound so far in a rule, by their text.
using Bound = absl::flat_hash_set<std::string_view>;

// The `var` nodes of `Grammar` at and below `node`, in text order.
template <class Grammar, class Var>
void collect_vars(Node node, std::vector<Node>& vars) {
  if (node.is<Grammar, Var>()) vars.push_back(node);
  for (Node child : node.children()) collect_vars<Grammar, Var>(child, vars);
}
template <class Grammar, class Var>
std::vector<Node> vars_of(const Tree& tree) {
  std::vector<Node> vars;
  for (Node node : tree.top()) collect_vars<Grammar, Var>(node, vars);
  return vars;
}

using Severity = corrax::Diagnostic::Severity;

class Checker {
 public:
  Checker(std::string_view label, std::string_view text, const FactsBefore& facts_before)
      : label_(label), text_(text), facts_before_(facts_before) {}
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // Checks the whole text: its diagnostics in text order.
  std::vector<corrax::Diagnostic> check();

 private:
  corrax::Place place(std::size_t at) const {
    const corrax::peg::LineColumn lc = lines_.at(at);
    return {std::string(label_), static_cast<std::uint32_t>(lc.line),
            static_cast<std::uint32_t>(lc.column)};
  }
  void report(std::size_t at, Severity severity, std::string message) {
    // after an error in a sentence, a warning about the rest of it is noise at best
    if (severity == Severity::warning && sentence_failed_) return;
    diagnostics_.push_back({place(at), severity, std::move(message)});
    if (severity == Severity::error) sentence_failed_ = true;
  }
  // Byte of `part`, a view into the text, in the text.
  std::size_t offset_of(std::string_view part) const {
    return static_cast<std::size_t>(part.data() - text_.data());
  }
  // Reports the error of a parse of `part`, placed where it failed, and the help for it.
  // `failed` is the text the help looks at.
  void report_error(std::string_view part, const ParseError& error, std::string_view message,
                    std::string_view failed) {
    const std::size_t at = offset_of(part) + error.offset;
    report(at, Severity::error, std::string(message));
    sentence_misread_ = true;
    for (const std::string& hint : hints_for(failed, message)) report(at, Severity::help, hint);
  }
  void report_error(std::string_view part, const ParseError& error, std::string_view message) {
    report_error(part, error, message, part);
  }
  // A warning for each variable of `vars` that `bound` does not hold.
  void warn_unbound(const std::vector<Node>& vars, const Bound& bound, std::string_view by) {
    for (const Node var : vars) {
      if (!bound.contains(var.text())) {
        report(offset_of(var.text()), Severity::warning,
               fmt::format("{} is bound by {}", var.text(), by));
      }
    }
  }
  // An error for each variable of `vars` that `bound` does not hold, where evaluation always
  // looks it up and stops with `stop`. Once a part of the sentence did not read, what it
  // would bind is not known: nothing is reported then.
  void refuse_unbound(const std::vector<Node>& vars, const Bound& bound, std::string_view stop) {
    if (sentence_misread_) return;
    for (const Node var : vars) {
      if (!bound.contains(var.text())) {
        report(offset_of(var.text()), Severity::error,
               fmt::format("{}: {} is bound by nothing before it", stop, var.text()));
      }
    }
  }

  void check_rule(Node rule);
  // Parses the fact `fact` into fact_tree_; false (reported) when it does not parse.
  bool check_fact(std::string_view fact);
  // Checks a fact that uses variables: its variables must be bound.
  void check_consequent(std::string_view fact, const Bound& bound);
  void check_transforms(std::string_view text, Bound& bound);
  void check_expression(std::string_view text, bool numeric, const Bound& bound);
  void check_conditions(std::string_view text, const Bound& bound);
  // Parses `text` with `parse` into `tree`. A failure inside the parse (input nested too
  // deep) is an error placed at the start of `text` that ends the check: Halt unwinds to it.
  struct Halt {};
  using Parse = std::optional<ParseError> (*)(std::string_view, Tree&);
  std::optional<ParseError> parse(Parse grammar, std::string_view text, Tree& tree) {
    try {
      return grammar(text, tree);
    } catch (const corrax::Failure& failure) {
      report(offset_of(text), Severity::error, failure.message());
      throw Halt{};
    }
  }
  // The check of the whole text, until it ends or halts.
  void check_all();

  std::string_view label_;
  std::string_view text_;
  const FactsBefore& facts_before_;
  std::vector<corrax::Diagnostic> diagnostics_;
  bool sentence_failed_ = false;   // the sentence being checked has an error
  bool sentence_misread_ = false;  // a part of it did not read
  // diagnostics come in text order: each place is counted on from the last
  mutable corrax::peg::LineCounter lines_{text_};
  Tree knowledge_tree_;
  Tree fact_tree_;
  Tree section_tree_;
  Tree expression_tree_;
};

std::vector<corrax::Diagnostic> Checker::check() {
  try {
    check_all();
  } catch (const Halt&) {
  }
  return std::move(diagnostics_);
}

void Checker::check_all() {
  const std::string_view trimmed = corrax::trim_white_space(text_);
  if (const auto error = parse(&corrax::KParser::parse, trimmed, knowledge_tree_)) {
    // the help looks at the text from where reading stopped: the sentence it could not cut
    report_error(trimmed, *error, "Parsing problem! " + corrax::peg::message(*error),
                 trimmed.substr(error->offset));
    return;
  }
  for (Node top : knowledge_tree_.top()) {
    if (!top.is<kg::Grammar, kg::rknowledge>()) continue;
    for (Node sentence : top.children()) {
      sentence_failed_ = sentence_misread_ = false;
      if (sentence.is<kg::Grammar, kg::rule>()) {
        check_rule(sentence);
      } else if (sentence.is<kg::Grammar, kg::fact>()) {
        check_fact(sentence.text());
      }
    }
  }
}

void Checker::check_rule(Node rule) {
  Bound bound;
  bool first = true;
  for (Node part : rule.children()) {
    if (part.is<kg::Grammar, kg::antecedents>()) {
      for (Node piece : part.children()) {
        if (piece.is<kg::Grammar, kg::fact>()) {
          if (!check_fact(piece.text())) continue;
          if (std::exchange(first, false) && facts_before_) {
            if (const std::size_t facts = facts_before_(piece.text())) {
              report(offset_of(rule.text()), Severity::warning, rule_after_facts(facts));
            }
          }
          for (Node var : vars_of<factgrammar::Grammar, factgrammar::var>(fact_tree_)) {
            bound.insert(var.text());
          }
        } else if (piece.is<kg::Grammar, kg::transforms>()) {
          check_transforms(piece.text(), bound);
        } else if (piece.is<kg::Grammar, kg::conditions>()) {
          check_conditions(piece.text(), bound);
        }
      }
    } else if (part.is<kg::Grammar, kg::consequents>()) {
      for (Node piece : part.children()) {
        if (piece.is<kg::Grammar, kg::fact>() || piece.is<kg::Grammar, kg::output>()) {
          check_consequent(piece.text(), bound);
        }
      }
    }
  }
}

bool Checker::check_fact(std::string_view fact) {
  if (const auto error = parse(&FactParser::parse, fact, fact_tree_)) {
    report_error(fact, *error, "fact pairset");
    return false;
  }
  return true;
}

void Checker::check_consequent(std::string_view fact, const Bound& bound) {
  if (!check_fact(fact)) return;
  warn_unbound(vars_of<factgrammar::Grammar, factgrammar::var>(fact_tree_), bound,
               "no antecedent or transform");
}

void Checker::check_transforms(std::string_view text, Bound& bound) {
  namespace tg = corrax::tgrammar;
  if (const auto error = parse(&corrax::TParser::parse, text, section_tree_)) {
    report_error(text, *error, "These do not seem like transforms: " + shown_quote(text));
    return;
  }
  for (Node assignment : section_tree_.top().front().children()) {
    auto child = assignment.children().begin();
    const std::string_view target = (*child).text();
    check_expression((*++child).text(), assignment.is<tg::Grammar, tg::num_transform>(), bound);
    // each assignment sees the ones before it
    bound.insert(target);
  }
}

void Checker::check_expression(std::string_view text, bool numeric, const Bound& bound) {
  const auto error = numeric ? parse(&corrax::TNParser::parse, text, expression_tree_)
                             : parse(&corrax::TSParser::parse, text, expression_tree_);
  if (error) {
    report_error(text, *error, "These do not seem like transforms: " + shown_quote(text));
    return;
  }
  // every operand is evaluated, left to right: an unbound variable always stops the rule
  if (numeric) {
    refuse_unbound(vars_of<corrax::tngrammar::Grammar, corrax::tngrammar::var>(expression_tree_),
                   bound, "number segment");
  } else {
    refuse_unbound(vars_of<corrax::tsgrammar::Grammar, corrax::tsgrammar::var>(expression_tree_),
                   bound, "segment");
  }
  // only a prefix has to parse: what follows the expression is never read
  const std::size_t end = expression_tree_.top().front().end();
  const std::string_view rest = corrax::trim_white_space(text.substr(end));
  if (!rest.empty()) {
    report(offset_of(rest), Severity::warning,
           fmt::format("{} after the complete expression is ignored", shown_quote(rest)));
  }
}

void Checker::check_conditions(std::string_view text, const Bound& bound) {
  if (const auto error = parse(&corrax::CParser::parse, text, section_tree_)) {
    report_error(text, *error, "These do not seem like conditions: " + shown_quote(text));
    return;
  }
  namespace cg = corrax::cgrammar;
  // Comparisons are checked in order until one fails: the terms of the first are always
  // looked up, those of a later one only when the ones before it hold.
  bool first = true;
  for (Node comparison : section_tree_.top().front().children()) {
    std::vector<Node> vars;
    collect_vars<cg::Grammar, cg::var>(comparison, vars);
    if (first) {
      refuse_unbound(vars, bound, "number segment");
    } else {
      warn_unbound(vars, bound, "nothing before it");
    }
    first = false;
  }
}

}  // namespace

std::vector<corrax::Diagnostic> check_text(std::string_view label, std::string_view text,
                                           const FactsBefore& facts_before) {
  return Checker(label, text, facts_before).check();
}

std::string rule_after_facts(std::size_t facts) {
  return fmt::format(
      "{} {} told before this rule {} its first antecedent; {} will not set it off (tell rules "
      "first)",
      fmt::group_digits(facts), facts == 1 ? "fact" : "facts", facts == 1 ? "matches" : "match",
      facts == 1 ? "it" : "they");
}

}  // namespace taxoprobe
