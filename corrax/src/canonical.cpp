// Renaming an antecedent's variables to the canonical ones, in place on its paths when it can.
#include "corrax/src/canonical.h"

#include <cstddef>

#include "absl/container/inlined_vector.h"
#include "corrax/src/util/hash.h"

namespace corrax {
namespace {

// The antecedent's own variables in the order they first come, each with the canonical
// variable it is renamed to.
using Renaming = absl::InlinedVector<Matching::Entry, 4>;

// The canonical variable `var` is renamed to, or nullptr.
const CXSegment* renamed(const Renaming& renaming, const CXSegment& var) {
  for (const auto& [own, canonical] : renaming) {
    if (same_segment(own, &var)) return canonical;
  }
  return nullptr;
}

// True for the last segments that renaming renames.
bool is_renamed(const CXSegment& value) { return value.is_leaf && !value.is_empty && value.is_var; }

}  // namespace

bool renames_last_segment_only(const CXPath& path) {
  if (!path.value->is_leaf) return false;
  for (std::size_t i = 0; i + 1 < path.segments.size(); ++i) {
    if (path.segments[i]->is_var) return false;
  }
  return true;
}

Matching rename_to_canonical(CXPaths& paths, ReaderCore& reader) {
  Renaming renaming;
  // When every path is a leaf and no variable stands above a last segment, renaming changes
  // last segments only: no path lies below a renamed one and none is dropped, so swapping
  // last segments is the whole substitution.
  bool leaves_only = true;
  for (const CXPath& path : paths) {
    const CXSegment& value = *path.value;
    if (!renames_last_segment_only(path)) leaves_only = false;
    if (!is_renamed(value) || renamed(renaming, value)) continue;
    renaming.emplace_back(&value, &reader.lexicon.make_var(renaming.size() + 1));
  }
  Matching inverse;
  inverse.reserve(renaming.size());
  // each canonical variable is made once
  for (const auto& [own, canonical] : renaming) inverse.append_unbound(*canonical, *own);
  if (renaming.empty()) return inverse;
  if (!leaves_only) {
    Matching by_own;
    for (const auto& [own, canonical] : renaming) by_own.insert(*own, *canonical);
    paths = substitute_paths_owning(paths, by_own);
    return inverse;
  }
  for (CXPath& path : paths) {
    if (!path.value->is_var) continue;
    const CXSegment* var = renamed(renaming, *path.value);
    // a variable already named as its canonical one stays, as the substitution leaves it
    if (var == nullptr || same_segment(var, path.value)) continue;
    Chain chain(path.segments.begin(), path.segments.end());
    chain.back() = var;
    path = reader.path(chain);
  }
  return inverse;
}

LeafRenaming::LeafRenaming(const CXPaths& paths) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const CXPath& path = paths[i];
    if (!renames_last_segment_only(path)) return;
    if (!is_renamed(*path.value)) continue;
    if (size_ == max_vars) return;
    vars_[size_++] = {i, path.identity, nullptr, 0};
  }
  path_count_ = paths.size();
}

bool LeafRenaming::same_key(const LeafRenaming& other) const {
  if (path_count_ != other.path_count_ || size_ != other.size_) return false;
  for (std::size_t i = 0; i < size_; ++i) {
    if (vars_[i].index != other.vars_[i].index || vars_[i].identity != other.vars_[i].identity) {
      return false;
    }
  }
  return true;
}

std::uint64_t LeafRenaming::hash() const {
  std::uint64_t h = path_count_;
  for (std::size_t i = 0; i < size_; ++i) h = fold_spread(h, vars_[i].identity);
  return h;
}

Matching LeafRenaming::rename(CXPaths& paths, ReaderCore& reader) {
  Matching inverse = rename_to_canonical(paths, reader);
  for (std::size_t i = 0; i < size_; ++i) {
    const CXPath& path = paths[vars_[i].index];
    vars_[i].renamed = path.value;
    vars_[i].renamed_identity = path.identity;
  }
  return inverse;
}

void LeafRenaming::rename_again(CXPaths& paths) const {
  for (std::size_t i = 0; i < size_; ++i) {
    const VarPath& var = vars_[i];
    CXPath& path = paths[var.index];
    Chain chain(path.segments.begin(), path.segments.end());
    chain.back() = var.renamed;
    path = CXPath(chain, var.renamed_identity);
  }
}

}  // namespace corrax
