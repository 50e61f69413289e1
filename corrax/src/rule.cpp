// Rule bodies, the empty rule and the display form of a rule in the trace log.
#include "corrax/src/rule.h"

#include <fmt/format.h>

#include <cassert>
#include <utility>

#include "corrax/src/util/visible.h"

namespace corrax {
namespace {

// Builds the bodies that rules point to and renders a rule as text for the trace log.
// `RuleBodies::add` fills a pooled body and hands back a rule referring to it, while default rules
// share one static body. Rendering only appends to the caller's string: the current antecedent, a
// window of later ones, consequents, output, then bindings.
void append_antecedent_sections(std::string& out, const Antecedents& a) {
  out.append("{={\n");
  append_visible(out, a.transforms);
  out.append("}=}\n{?{\n");
  append_visible(out, a.conditions);
}

// Holds one blank antecedent rather than none, since a rule reads its body at index 0 even when
// default-made; `more_antecedents` is then an empty range.
const RuleBody& empty_body() {
  static const RuleBody body{{KeptAntecedent(Antecedents{})}, {}, KeptText(), {}};
  return body;
}

}  // namespace

void Consequents::push_back(std::string_view text) { texts_.push_back(text); }

CXRule::CXRule() : body_(&empty_body()) {}

CXRule RuleBodies::add(AntecedentList antecedents, Consequents consequents,
                       std::optional<std::string_view> output, ToldAt told) {
  assert(!antecedents.empty());
  // The rule returned below keeps this body's address, so it must not outlive the pool.
  RuleBody* body = bodies_.make();
  body->antecedents.reserve(antecedents.size());
  for (const Antecedents& a : antecedents) body->antecedents.emplace_back(a);
  body->consequents = std::move(consequents);
  body->output = KeptText(output);
  body->told = told;
  return CXRule(*body);
}

void append_display_form(std::string& out, const CXRule& rule) {
  const Antecedents current = rule.antecedents();
  out.append("rule\n\n");
  // After `clear_fact` the current fact is absent and shows as "Empty"; later antecedents without
  // one show nothing.
  append_visible(out, current.fact.value_or("Empty"));
  out.push_back('\n');
  append_antecedent_sections(out, current);
  out.append("\n}?}\n->\n");
  // the antecedents still to come have no line feed before "{={" and "}?}"
  const AntecedentRange more = rule.more_antecedents();
  const auto append_more = [&out, &more](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      const Antecedents a = more[i];
      append_visible(out, a.fact.value_or(""));
      append_antecedent_sections(out, a);
      out.append("}?}\n->\n");
    }
  };
  if (more.size() <= max_shown_antecedents) {
    append_more(0, more.size());
  } else {
    // a window, as of the bindings, so that a record stays short however long the rule
    constexpr std::size_t half = max_shown_antecedents / 2;
    // With 25 to come, half is 10: 0 to 9 and 15 to 24 are shown, 5 left out.
    const std::size_t left_out = more.size() - 2 * half;
    append_more(0, half);
    out.append(fmt::format("…[{} {} left out]…\n", fmt::group_digits(left_out),
                           left_out == 1 ? "antecedent" : "antecedents"));
    append_more(more.size() - half, more.size());
  }
  for (std::string_view consequent : rule.consequents()) {
    append_visible(out, consequent);
    out.append(" ;\n");
  }
  // Tests presence, not length: an output that is present but empty still gets its section.
  if (rule.output()) {
    out.append(" {!{ ");
    append_visible(out, *rule.output());
    out.append(" }!}\n<>");
  }
  out.append("\n\nmatching:\n");
  append_debug_window(out, rule.matched);
}

std::string display_form(const CXRule& rule) {
  std::string out;
  append_display_form(out, rule);
  return out;
}

}  // namespace corrax
