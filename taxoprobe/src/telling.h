// How taxoprobe-tell tells its sources: each is first parsed with the knowledge grammar, so
// that a text that is not knowledge stops the program before anything is told; then each is
// told with one telling while a stop names where it happened. The knowledge base's own
// message stays word for word; in front of it the program writes the source (its path,
// "-e #2", "<stdin>"), the line and column, and what was being told:
//   taxoprobe-tell: bio.kb:3:1: in the fact "dog HAS1 tail ◊":
//   fact pairset
// A stop while a rule fires names the rule where it was told and the stored fact that set
// it off. A knowledge-grammar error gets the source in its "-->" line instead.
#pragma once

#include <string>
#include <vector>

#include "taxoprobe/src/kb.h"
#include "taxoprobe/src/sources.h"

namespace taxoprobe {

// Stops with "taxoprobe-tell: Parsing problem! " and the parse error, placed in the source
// and named by its label, at the first of `texts` (the contents of `sources`) that the
// knowledge grammar rejects.
void check_knowledge(const std::vector<Source>& sources, const std::vector<std::string>& texts);

// Tells `texts` to `kb` in order, one telling each, with the place of a stop said as above.
// REQUIRES: kb has told nothing yet, so that its telling n is texts[n - 1].
void tell_sources(KB& kb, const std::vector<Source>& sources,
                  const std::vector<std::string>& texts);

}  // namespace taxoprobe
