// The record of how each stored fact came to be stored, kept only when its owner asks for it:
// a told fact by its telling, line and column; a derived fact by the body of the rule that
// fired and the bindings it fired with, transforms' results included. A fact that comes again
// later (derived once more, or told) is dropped as known by the inference loop; the record
// counts those arrivals and keeps the first few of them as origins of their own.
//
// The stored fact that matched each antecedent is not kept: it is the antecedent with the
// bindings it was matched with, looked up in the record of stored facts. A transform may
// replace the binding of a variable that an antecedent already bound; the loop then keeps the
// value it replaced under a shadow key (`shadow_key`), so that the bindings each antecedent
// was matched with can be rebuilt exactly (`bindings_at`).
//
// Invariant: origin number n is that of fact number n of the record of stored facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/rule.h"
#include "corrax/src/util/arena.h"

namespace corrax {

// How a fact came: told, or derived by a rule.
struct Origin {
  const RuleBody* rule = nullptr;  // the rule that fired; nullptr for a told fact
  std::uint32_t telling = 0;       // a told fact: its telling (from 1), line and column
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  Matching bindings;  // a derived fact: the rule's bindings when it fired, shadows included

  bool is_told() const { return rule == nullptr; }
};

class Derivations {
 public:
  // Keeps, for each fact, up to `others` origins besides the first.
  explicit Derivations(std::uint32_t others) : others_(others) {}
  Derivations(const Derivations&) = delete;
  Derivations& operator=(const Derivations&) = delete;

  // Records how fact number size(), just stored, came. Consumes the origin.
  void add(Origin&& origin);
  // Counts another arrival of fact number `number`, dropped as known, and keeps its origin
  // while fewer than the limit are kept. REQUIRES: number < size().
  void add_again(std::size_t number, Origin&& origin);

  std::size_t size() const { return first_.size(); }
  // How fact `number` was first stored. REQUIRES: number < size().
  const Origin& first(std::size_t number) const { return first_[number].origin; }
  // How many more times it came and was dropped as known.
  std::uint64_t again(std::size_t number) const { return first_[number].again; }
  // The origins kept of those arrivals, in the order they came.
  std::span<const Origin> others(std::size_t number) const;

 private:
  struct Entry {
    Origin origin;
    std::uint32_t again = 0;  // saturates: a fact derived four billion times says so
  };
  std::uint32_t others_;
  Pool<Entry> first_;
  absl::flat_hash_map<std::size_t, std::vector<Origin>> others_of_;
};

// The key under which a binding of `variable` replaced by the transforms of antecedent
// `antecedent` (from 0) is kept: a segment no fact or section can hold.
const CXSegment& shadow_key(Lexicon& lexicon, const CXSegment& variable, std::size_t antecedent);

// True for a key made by shadow_key.
bool is_shadow(const CXSegment& key);

// Keeps in `after`, under shadow keys of antecedent `antecedent`, every binding of `before`
// that the transforms of that antecedent replaced, turning `before` into `after`.
void keep_replaced(Lexicon& lexicon, const Matching& before, std::size_t antecedent,
                   Matching& after);

// The bindings of `fired` (an origin's bindings) as they stood when antecedent `antecedent`
// (from 0) was matched, before its transforms, shadows left out.
Matching bindings_at(const Matching& fired, std::size_t antecedent);

// The bindings of `fired` without its shadows: those its consequents saw.
Matching without_shadows(const Matching& fired);

}  // namespace corrax
