// Canonical variables of an antecedent: the rule set stores an antecedent with its variables
// renamed "<X1>", "<X2>", ... in the order their leaf paths come, so that antecedents that
// differ only in variable names share their nodes. Renaming is done on the paths in place
// when every path is a leaf and no variable stands above a last segment, as in the taxonomy
// language: a renamed path swaps its last segment and takes the identity of its new chain.
// Any other shape goes through the general substitution. Invariant: the paths come out as
// `substitute_paths_owning` of the renaming would make them.
#pragma once

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/reader.h"

namespace corrax {

// Renames every leaf variable of `paths` (not white space) to the canonical variable of the
// order it first comes in, and returns the map from each canonical variable back to the
// variable it stands for. Canonical variables come from the reader's lexicon, renamed paths
// as the reader makes them.
Matching rename_to_canonical(CXPaths& paths, ReaderCore& reader);

}  // namespace corrax
