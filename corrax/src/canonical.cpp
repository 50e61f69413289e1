#include "corrax/src/canonical.h"

#include <algorithm>
#include <cstddef>

namespace corrax {
namespace {

// True when renaming by `renaming` can only change the last segment of leaf paths: every
// path is a leaf and no segment above a last one is renamed. Then no path lies below a
// renamed one and none is dropped, so swapping last segments is the whole substitution.
// Only variables are renamed, and only a segment named as a variable can equal one.
bool renames_leaves_only(const CXPaths& paths, const Matching& renaming) {
  return std::all_of(paths.begin(), paths.end(), [&](const CXPath& path) {
    if (!path.value->is_leaf) return false;
    return std::none_of(path.segments.begin(), path.segments.end() - 1, [&](const CXSegment* s) {
      return s->is_var && renaming.contains(*s);
    });
  });
}

}  // namespace

Matching rename_to_canonical(CXPaths& paths, Lexicon& lexicon, ReadCache& cache) {
  Matching renaming;
  Matching inverse;
  std::size_t counter = 1;
  for (const CXPath& path : paths) {
    const CXSegment& value = *path.value;
    if (!value.is_leaf || value.is_empty || !value.is_var || renaming.contains(value)) continue;
    const CXSegment& var = lexicon.make_var(counter++);
    renaming.insert(value, var);
    inverse.insert(var, value);
  }
  if (renaming.empty()) return inverse;
  if (!renames_leaves_only(paths, renaming)) {
    paths = substitute_paths_owning(paths, renaming);
    return inverse;
  }
  for (CXPath& path : paths) {
    if (!path.value->is_var) continue;
    const CXSegment* var = renaming.find(*path.value);
    // a variable already named as its canonical one stays, as the substitution leaves it
    if (var == nullptr || same_segment(var, path.value)) continue;
    Chain chain(path.segments.begin(), path.segments.end());
    chain.back() = var;
    path = cache.path(chain);
  }
  return inverse;
}

}  // namespace corrax
