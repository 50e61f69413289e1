// A memo of a fixed number of slots, direct-mapped: a key's hash chooses its one slot, which
// holds the last entry put there. The contract every memo built on it keeps: a hit compares
// the whole key, so a value found is the one put under an equal key; a miss says nothing,
// and the caller falls back to working the value out (and may put it). The cache never grows
// and never allocates after it is made; a put displaces whatever the slot held.
//
// `Hash` gives a key's hash, whose low bits choose the slot: for keys that are addresses it
// shifts out their aligned bits and folds in higher ones. Where comparing two keys reads
// memory they point to (a text), `Hash::keeps_hash` is true: each slot then keeps the hash its
// key was put under and compares that first, so that a slot holding another key is passed
// over without reading that key's memory. Where the default key is never asked for (a key of
// addresses of records, never null), `Hash::asks_no_default_key` is true: an empty slot,
// which holds that key, then needs no mark of its own.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace corrax {

template <class Hash>
concept KeepsHash = Hash::keeps_hash;
template <class Hash>
concept AsksNoDefaultKey = Hash::asks_no_default_key;

template <class Key, class Value, std::size_t Slots, class Hash>
requires(Slots > 0 && (Slots & (Slots - 1)) == 0) class SlotCache {
 public:
  // The value put under a key equal to `key`, if its slot still holds it; else null. Valid
  // until the next `put` or `get`.
  // A value found may be changed in place: it is the caller's, the key is not.
  const Value* find(const Key& key) const {
    const std::uint64_t h = hash_(key);
    const Slot& slot = slots_[h & (Slots - 1)];
    return holds(slot, h, key) ? &slot.value : nullptr;
  }
  Value* find(const Key& key) {
    return const_cast<Value*>(static_cast<const SlotCache&>(*this).find(key));
  }

  // Puts `value` under `key`, displacing what the slot held, and returns the stored value.
  Value& put(const Key& key, Value value) { return store(hash_(key), key, std::move(value)); }

  // The value under `key`: the one found, else `make()` put under `key`. (Where hits must
  // cost the least, `find` and a miss out of line that puts leave the look-up smaller.)
  template <class Make>
  requires std::convertible_to<std::invoke_result_t<Make&>, Value> Value& get(const Key& key,
                                                                              Make&& make) {
    const std::uint64_t h = hash_(key);
    Slot& slot = slots_[h & (Slots - 1)];
    if (holds(slot, h, key)) return slot.value;
    return store(h, key, make());
  }

 private:
  static constexpr bool tagged = KeepsHash<Hash>;
  // A kept hash has its low bit set, so that a slot never put, which holds zero, matches no
  // key; a slot without one says whether a key was put.
  static std::uint64_t tag_of(std::uint64_t h) { return h | 1; }
  struct TaggedSlot {
    std::uint64_t tag = 0;
    Key key{};
    Value value{};
  };
  struct PlainSlot {
    bool used = false;
    Key key{};
    Value value{};
  };
  struct BareSlot {
    Key key{};
    Value value{};
  };
  static constexpr bool bare = !tagged && AsksNoDefaultKey<Hash>;
  using Slot =
      std::conditional_t<tagged, TaggedSlot, std::conditional_t<bare, BareSlot, PlainSlot>>;

  static bool holds(const Slot& slot, std::uint64_t h, const Key& key) {
    if constexpr (tagged) {
      return slot.tag == tag_of(h) && slot.key == key;
    } else if constexpr (bare) {
      return slot.key == key;
    } else {
      return slot.used && slot.key == key;
    }
  }

  Value& store(std::uint64_t h, const Key& key, Value value) {
    Slot& slot = slots_[h & (Slots - 1)];
    if constexpr (tagged) {
      slot.tag = tag_of(h);
    } else if constexpr (!bare) {
      slot.used = true;
    }
    slot.key = key;
    slot.value = std::move(value);
    return slot.value;
  }

  [[no_unique_address]] Hash hash_{};
  std::vector<Slot> slots_ = std::vector<Slot>(Slots);
};

}  // namespace corrax
