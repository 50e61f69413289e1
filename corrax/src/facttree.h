// The fact set: every fact a knowledge base accepted, and the questions asked of them. A
// question is a fact whose leaves may be variables; its answers are the matchings of the
// stored facts it matches, in the order those facts were stored. The set keeps its facts in a
// discrimination tree (facttree_internal.h), so that a question costs about its answers.
// It is for one thread at a time, questions included: they build indexes as they go.
#pragma once

#include <cstddef>
#include <memory>

#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"

namespace corrax {

class FactTree;

// The matchings a query finds, one per matching stored fact. An antecedent of a rule finds a
// handful, so they live inline and a query allocates nothing.
using FactMatchings = absl::InlinedVector<Matching, 4>;

// What a query of the fact set finds.
struct FactAnswers {
  FactMatchings matchings;  // one per matching stored fact, in the order of the tree's maps
  bool unique_hit = false;  // the walk passed a position whose segment is unique
};

class FactSet {
 public:
  FactSet();
  FactSet(const FactSet&) = delete;
  FactSet& operator=(const FactSet&) = delete;
  FactSet(FactSet&&) noexcept;
  FactSet& operator=(FactSet&&) noexcept;
  ~FactSet();

  // Stores the fact and tells whether it is new: false when its walk existed already, as
  // `has_walk` finds it, and nothing was created. The set keeps identities and segments,
  // never the paths, so they are only read.
  bool add_fact(const CXPaths& paths);

  // The matchings of the stored facts that match `paths` (which may hold variables), and
  // the unique hit. A query without variables yields one empty matching when stored.
  FactAnswers ask_fact(const CXPaths& paths) const;
  // The same answers handed to `f(const Matching&)` one by one, in the same order, without
  // collecting them; returns the unique hit. `f` must not change the fact set.
  bool ask_fact(const CXPaths& paths, absl::FunctionRef<void(const Matching&)> f) const;

  // True when `ask_fact` would find at least one matching; stops at the first.
  bool ask_fact_bool(const CXPaths& paths) const;

  // True when the walk of the fact `paths` exists, taking every path as written: a variable
  // is a constant position here, not a query variable. So a fact that holds variables is
  // found once stored. Without variables this is `ask_fact_bool`.
  bool has_walk(const CXPaths& paths) const;

  // True once a unique position gave up its value for a new one: a fact added before may be
  // gone since. Until then every fact added is stored.
  bool may_have_dropped() const;

  // Nodes of the tree below its root.
  std::size_t node_count() const;
  // Shapes of questions indexed (facttree_index.h).
  std::size_t indexed_shapes() const;

 private:
  std::unique_ptr<FactTree> tree_;  // never null but in a set moved from
};

}  // namespace corrax
