// The knowledge base of the taxonomy language: the engine's loop instantiated for its reader.
#include "taxoprobe/src/kb.h"

#include "corrax/src/knowledgebase_impl.h"

template struct corrax::KnowledgeBase<taxoprobe::CXParser>;

namespace taxoprobe {

KB IsaGen::gen_kb() { return KB(); }

}  // namespace taxoprobe
