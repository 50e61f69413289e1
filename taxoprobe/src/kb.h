// The knowledge base of the taxonomy fact language: the engine's knowledge base over the
// taxonomy fact reader, the record `KB` that the benchmark tells knowledge to, and its
// factory `IsaGen`.
#pragma once

#include "corrax/src/kbase.h"
#include "corrax/src/knowledgebase.h"
#include "taxoprobe/src/cxparser.h"

extern template struct corrax::KnowledgeBase<taxoprobe::CXParser>;

namespace taxoprobe {

using KB = corrax::KnowledgeBase<CXParser>;

// Makes knowledge bases of the taxonomy language.
struct IsaGen {
  using KB = taxoprobe::KB;

  // A new, empty knowledge base over a new lexicon and fact reader.
  static KB gen_kb();
};

static_assert(corrax::KBGen<IsaGen>);

}  // namespace taxoprobe
