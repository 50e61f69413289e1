// What the two tell targets share: any text told to a knowledge base of its own, through the
// knowledge grammar, the fact reader and the inference loop with its trees, conditions,
// transforms and output sections.
//
// Some knowledge derives new facts for ever (a transform that counts up), combines its facts
// in every way (a rule of many antecedents), or doubles a text with every fact it derives
// (a "concat" of a value with itself). The budgets of facts, steps and memory stop each as
// they stop taxoprobe-tell, so such knowledge is fuzzed and is no hang.
#pragma once

#include <cstdint>
#include <string_view>

#include "taxoprobe/src/kb.h"

namespace corrax::fuzz {

// Facts one input may store: enough for the rules of a short text to fire many times, few
// enough that an input runs in milliseconds.
inline constexpr std::uint64_t fact_budget = 1000;
// Steps of work, against rules whose antecedents combine the facts in every way.
inline constexpr std::uint64_t step_budget = 100'000;
// Memory, against texts that double with every fact: a string transform stops before it
// makes a text of a sixteenth of it.
inline constexpr std::size_t memory_budget = std::size_t{256} << 20;

// Tells `text` to a knowledge base that goes with the input, under the budgets, so memory
// stays flat and whatever is lost shows as a leak. `events` says what it logs.
inline void tell(std::string_view text, KnowledgeEvents events = {}) {
  taxoprobe::KB kb;
  kb.set_max_facts(fact_budget);
  kb.set_max_steps(step_budget);
  kb.set_max_memory(memory_budget);
  kb.set_events(std::move(events));
  kb.tell(text);
}

}  // namespace corrax::fuzz
