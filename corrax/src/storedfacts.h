// The record of the facts a knowledge base stored: in the order it stored them, each with the
// text its "ADDING FACT: " record shows. The fact set answers which facts match a question;
// this record says which came first and how each was written.
// A fact is known here as the fact set knows it, by the identities of its non-empty paths in
// order: facts that differ only in their blanks are one fact, recorded as first written.
//
// It grows with every stored fact, so each costs little: one packed record in a text arena
// (its identities and its text, each after its length) and a pointer to it. The table that
// finds a fact's number, four bytes a slot, at most half full, probed by a hash of the
// identities and compared with the record itself, is built when a number is first asked for
// (a question, an explanation), and follows every fact from then on: a telling that asks
// none, the common case, never pays for it. So even questions are for one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "corrax/src/facttree.h"
#include "corrax/src/path.h"
#include "corrax/src/util/arena.h"
#include "corrax/src/util/hugepage.h"

namespace corrax {

class StoredFacts {
 public:
  StoredFacts() = default;
  StoredFacts(const StoredFacts&) = delete;
  StoredFacts& operator=(const StoredFacts&) = delete;

  // Records the fact `paths`, just stored, written as `text` (copied). A fact recorded
  // before, which the fact set dropped since (a unique position took a new value) and stored
  // again, gets a second number, and number_of finds the first.
  void add(const CXPaths& paths, std::string_view text);

  // Facts recorded so far; they are numbered from 0 in store order.
  std::size_t size() const { return records_.size(); }
  // The text of fact number `number`. REQUIRES: number < size().
  std::string_view text(std::size_t number) const;
  // The number of the recorded fact `paths`, or nullopt when it is not recorded.
  std::optional<std::size_t> number_of(const CXPaths& paths) const;
  // Whether fact number `number`, whose paths are `paths`, is one of those `facts` holds as
  // the record lists them: a fact that holds a variable always, any other while `facts` still
  // holds it, at its first number. Until `facts` may have dropped a fact, every recorded fact
  // is. REQUIRES: `facts` is the set whose stored facts were recorded.
  bool is_listed(std::size_t number, const CXPaths& paths, const FactSet& facts) const;

  // True when `a` and `b` are one fact as the record knows facts: up to their blanks.
  static bool same_fact(const CXPaths& a, const CXPaths& b) { return key_of(a) == key_of(b); }

  // The numbers of the recorded facts that hold a variable, which the fact set's query does
  // not find: a variable of a query matches the values stored, not the variables.
  const std::vector<std::size_t>& with_variables() const { return with_variables_; }

 private:
  using Key = absl::InlinedVector<std::uint64_t, 4>;
  // The identities of the non-empty paths.
  static Key key_of(const CXPaths& paths);

  // A slot holds a fact number plus one (0: free); numbers it cannot hold are in `beyond_`.
  using Slot = std::uint32_t;
  static constexpr std::size_t slot_numbers = Slot(-1) - 1;
  // The table's hash of a key: the top bits depend on every identity. `pack` computes the same
  // as it packs.
  static std::uint64_t hash_of(const Key& key);
  // The key packed in fact number `number`'s record.
  Key recorded_key(std::size_t number) const;
  // Whether fact number `number`'s record packs `key`.
  bool records(std::size_t number, const Key& key) const;
  // The slot of the fact `key` of hash `hash`, or the free slot where it would go.
  std::size_t slot_of(const Key& key, std::uint64_t hash) const;
  // Packs the record of the fact `paths` written as `text` into the arena, as the next
  // number's; returns the hash of its key.
  std::uint64_t pack(const CXPaths& paths, std::string_view text);
  // Puts `number`, whose fact's key hashes to `hash`, into the first free slot of its probe.
  void place(std::size_t number, std::uint64_t hash) const;
  // Makes the table `count` slots, a power of two, and places every number again.
  void build(std::size_t count) const;

  TextArena record_store_;
  std::string packing_;  // the record being packed, kept for its storage
  Pool<const char*> records_;
  // Built by the first number_of. A slot is picked by the hash's top bits: `slot_shift_` is 64
  // minus the log of the slot count.
  mutable std::vector<Slot, HugePageAllocator<Slot>> slots_;
  mutable int slot_shift_ = 64;
  absl::flat_hash_map<Key, std::size_t> beyond_;
  std::vector<std::size_t> with_variables_;
};

}  // namespace corrax
