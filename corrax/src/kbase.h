// The shape of the engine's way in: a factory that makes a knowledge base and a knowledge base
// that is told knowledge text. `tell` returns when everything that follows from the text has
// been derived; malformed text fails with the engine's error.
#pragma once

#include <concepts>
#include <string_view>

namespace corrax {

// A knowledge base: told text, one call after another (not re-entrant).
template <class K>
concept KBase = requires(K& kb, std::string_view knowledge) {
  { kb.tell(knowledge) } -> std::same_as<void>;
};

// A factory of knowledge bases of type `G::KB`: `gen_kb()` returns a new, empty one.
template <class G>
concept KBGen = requires {
  typename G::KB;
  { G::gen_kb() } -> std::same_as<typename G::KB>;
  requires KBase<typename G::KB>;
};

}  // namespace corrax
