// How taxoprobe-tell makes sure its sources are knowledge before it tells any: each is parsed
// with the knowledge grammar first, so that a text that is not knowledge stops the program
// before anything is told, with the parse error placed in its source:
//   taxoprobe-tell: Parsing problem!  --> nosep.kb:2:1
// A file read in pieces is parsed piece by piece, holding one or two at a time.
#pragma once

#include <vector>

#include "taxoprobe/src/sources.h"

namespace taxoprobe {

// Stops with "taxoprobe-tell: Parsing problem! " and the parse error, placed in the source
// and named by its label, at the first of `texts` (the contents of `sources`) that the
// knowledge grammar rejects. Marks the pieces of a file that hold no rule.
void check_knowledge(const std::vector<Source>& sources, std::vector<SourceText>& texts);

}  // namespace taxoprobe
