// How taxoprobe-tell makes sure its sources are knowledge before it tells any: each is parsed
// with the knowledge grammar first, so that a text that is not knowledge stops the program
// before anything is told, with the parse error placed in its source:
//   taxoprobe-tell: Parsing problem!  --> nosep.kb:2:1
// A file read in pieces is parsed piece by piece, holding one or two at a time; a piece the
// grammar reads to its end wanting more was cut inside a sentence, and is joined with the next.
#pragma once

#include <vector>

#include "taxoprobe/src/sources.h"

namespace taxoprobe {

// Stops with "taxoprobe-tell: Parsing problem! " and the parse error, placed in the source
// and named by its label, at the first of `texts` (the contents of `sources`) that the
// knowledge grammar rejects. Joins the pieces of a file that were cut inside a sentence and
// marks those without rules.
void check_knowledge(const std::vector<Source>& sources, std::vector<SourceText>& texts);

// Joins the pieces of each file of `texts` that were cut inside a sentence, as
// `check_knowledge` does, without stopping at a grammar error, which --check reports.
void join_cut_pieces(const std::vector<Source>& sources, std::vector<SourceText>& texts);

}  // namespace taxoprobe
