// taxoprobe-tell --check: reads knowledge without telling it and reports, the way compilers
// do, every problem its grammars find and what evaluation would pass over in silence: one
// line on standard error each, "FILE:LINE:COL: error: MESSAGE" or "FILE:LINE:COL: warning:
// MESSAGE", in the order of the text. Every part of every sentence goes through its grammar:
// the knowledge grammar; the fact grammar on each fact, antecedent, consequent and output;
// the conditions and transforms grammars on each section; the numeric and string expression
// grammars on each assignment. An error is what telling would stop at, with the first line
// of the engine's message, placed where the grammar failed, and then the help lines
// ("FILE:LINE:COL: help: ...") for the common mistake that explains it, if one does. A
// variable that nothing before it binds is an error where evaluation always looks it up (in
// a transform, in the first comparison of a conditions section). A warning is text after a
// complete expression (evaluation ignores it), or a variable that nothing binds where
// evaluation may pass it by: in a later comparison, by anything before it; in a consequent
// or an output section, by any antecedent or transform. After an error in a sentence, no
// warning is given for the rest of it, and after a part that did not read no unbound
// variable either.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corrax/include/corrax/corrax.h"

namespace taxoprobe {

// How many facts told before a rule match its first antecedent, the fact `antecedent`.
using FactsBefore = std::function<std::size_t(std::string_view antecedent)>;

// The diagnostics of `text`, placed in the source named `label`, in the order of the text.
// With `facts_before`, a rule whose first antecedent facts told before it match gets the
// warning that telling gives it.
std::vector<corrax::Diagnostic> check_text(std::string_view label, std::string_view text,
                                           const FactsBefore& facts_before = {});

// The warning of a rule told after `facts` stored facts its first antecedent matches.
std::string rule_after_facts(std::size_t facts);

}  // namespace taxoprobe
