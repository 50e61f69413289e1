// Questions to a knowledge base once it is told: which stored facts match a fact pattern, and
// which facts are stored at all. The fact set's own query finds the matching facts; the
// record of stored facts (which the knowledge base must keep) gives their order and texts.
// Answers come in the order the facts were stored, each as its "ADDING FACT: " record shows
// it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "taxoprobe/src/kb.h"

namespace taxoprobe {

// Why `pattern` cannot be asked: the fact grammar's message for it, or nullopt when it is a
// fact (blanks around it are allowed, a terminator is not).
std::optional<std::string> question_error(std::string_view pattern);

// The stored facts that match `pattern`: a variable matches any value, the same variable the
// same value. REQUIRES: kb keeps its fact record; question_error(pattern) is nullopt.
std::vector<std::string_view> ask(KB& kb, std::string_view pattern);

// Every stored fact, asked as the question of each shape of the stored facts (and, for the
// facts that hold a variable, which no question finds, taken from the record).
// REQUIRES: kb keeps its fact record.
std::vector<std::string_view> list(KB& kb);

}  // namespace taxoprobe
