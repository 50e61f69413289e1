// How taxoprobe-tell makes sure its sources are knowledge before it tells any: each is parsed
// with the knowledge grammar first, so that a text that is not knowledge stops the program
// before anything is told, with the parse error placed in its source:
//   taxoprobe-tell: Parsing problem!  --> nosep.kb:2:1
#pragma once

#include <string>
#include <vector>

#include "taxoprobe/src/sources.h"

namespace taxoprobe {

// Stops with "taxoprobe-tell: Parsing problem! " and the parse error, placed in the source
// and named by its label, at the first of `texts` (the contents of `sources`) that the
// knowledge grammar rejects.
void check_knowledge(const std::vector<Source>& sources, const std::vector<std::string>& texts);

}  // namespace taxoprobe
