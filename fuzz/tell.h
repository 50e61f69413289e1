// What the two tell targets share: any text told to a knowledge base of its own, through the
// knowledge grammar, the fact reader and the inference loop with its trees, conditions,
// transforms and output sections.
//
// Some knowledge derives new facts for ever: a transform that counts up, a consequent with a
// variable no antecedent binds. A budget of stored facts stops it as --max-facts stops
// taxoprobe-tell, so such knowledge is fuzzed and is no hang. Only texts that grow as they
// are derived are passed over: a "concat" or "replace" in a transforms section may double a
// value with every fact it derives (or square it), and reach a gigabyte before any useful
// budget; those operators have the transform targets.
#pragma once

#include <cstdint>
#include <string_view>

#include "taxoprobe/src/kb.h"

namespace corrax::fuzz {

// Facts one input may store: enough for the rules of a short text to fire many times, few
// enough that an input runs in milliseconds.
inline constexpr std::uint64_t fact_budget = 1000;

// True when a transforms section of `text` holds a string operator that makes longer texts.
inline bool may_grow_texts(std::string_view text) {
  for (std::size_t open = text.find("{={"); open != std::string_view::npos;
       open = text.find("{={", open + 3)) {
    const std::string_view section = text.substr(open, text.find("}=}", open) - open);
    if (section.find("concat") != std::string_view::npos ||
        section.find("replace") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Tells `text` unless it may grow texts, to a knowledge base that goes with the input, so
// memory stays flat and whatever is lost shows as a leak. `events` says what it logs.
inline void tell(std::string_view text, KnowledgeEvents events = {}) {
  if (may_grow_texts(text)) return;
  taxoprobe::KB kb;
  kb.set_max_facts(fact_budget);
  kb.set_events(std::move(events));
  kb.tell(text);
}

}  // namespace corrax::fuzz
