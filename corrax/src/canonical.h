// Canonical variables of an antecedent: the rule set stores an antecedent with its variables
// renamed "<X1>", "<X2>", ... in the order their leaf paths come, so that antecedents that
// differ only in variable names share their nodes. Renaming is done on the paths in place
// when every path is a leaf and no variable stands above a last segment, as in the taxonomy
// language: a renamed path swaps its last segment and takes the identity of its new chain.
// Any other shape goes through the general substitution. Invariant: the paths come out as
// `substitute_paths_owning` of the renaming would make them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// True when renaming leaves `path` as it is but for its last segment: the path ends in a leaf
// and no variable stands above that. When every path of an antecedent is such, renaming is
// the swap of last segments.
bool renames_last_segment_only(const CXPath& path);

// The renaming of an antecedent that it does by swapping last segments, by its variable paths:
// where each stands and its identity (the key), and what renaming makes of it. Antecedents with
// the same key are renamed alike, as identities hash every segment's name and the last one's
// text, so equal ones name the same variable; a renaming kept from one renames the others
// without making variables and identities again.
class LeafRenaming {
 public:
  // No key.
  LeafRenaming() = default;
  // The key of `paths`, or none when their renaming does more than swap last segments or they
  // have more variable paths than a key holds.
  explicit LeafRenaming(const CXPaths& paths);

  bool has_key() const { return path_count_ != 0; }
  // True when `other` has the same key.
  bool same_key(const LeafRenaming& other) const;
  // Renamings are equal when their keys are: they rename alike.
  friend bool operator==(const LeafRenaming& a, const LeafRenaming& b) { return a.same_key(b); }
  // A hash of the key.
  std::uint64_t hash() const;

  // Renames `paths` as `rename_to_canonical` does and returns the map back, keeping what
  // it made of the variable paths. REQUIRES: `paths` have this key.
  Matching rename(CXPaths& paths, ReaderCore& reader);
  // Renames `paths` as the kept renaming did. REQUIRES: `paths` have this key; renamed once.
  void rename_again(CXPaths& paths) const;

 private:
  static constexpr std::size_t max_vars = 4;
  struct VarPath {
    std::size_t index;
    std::uint64_t identity;
    const CXSegment* renamed;  // the canonical variable
    std::uint64_t renamed_identity;
  };

  std::size_t path_count_ = 0;  // 0: no key
  std::size_t size_ = 0;
  std::array<VarPath, max_vars> vars_{};  // the first `size_`
};

}  // namespace corrax
