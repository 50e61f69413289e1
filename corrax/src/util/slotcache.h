// A memo of a fixed number of slots, direct-mapped: a key's hash chooses its one slot, which
// holds the last entry put there. The contract every memo built on it keeps: a hit compares
// the whole key, so a value found is the one put under an equal key; a miss says nothing,
// and the caller falls back to working the value out (and may put it). The cache never grows
// and never allocates after it is made; a put displaces whatever the slot held.
//
// `Hash` gives a key's 64-bit hash. The slot is chosen by the top bits of that hash times an
// odd constant, so a hash that is an address or a small number spreads well enough. Each slot
// keeps the hash its key was put under and compares it first: a slot holding another key is
// passed over without comparing keys, which may mean reading memory the key points to.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace corrax {

template <class Key, class Value, std::size_t Slots, class Hash>
  requires(std::has_single_bit(Slots) && Slots > 1 && std::equality_comparable<Key> &&
           std::default_initializable<Key> && std::default_initializable<Value> &&
           std::invocable<const Hash&, const Key&>)
class SlotCache {
 public:
  // The value put under a key equal to `key`, if its slot still holds it; else null. Valid
  // until the next `put` or `get`.
  const Value* find(const Key& key) const {
    const std::uint64_t h = hash_(key);
    const Slot& slot = slots_[index(h)];
    return slot.used && slot.hash == h && slot.key == key ? &slot.value : nullptr;
  }

  // Puts `value` under `key`, displacing what the slot held, and returns the stored value.
  const Value& put(const Key& key, Value value) { return store(hash_(key), key, std::move(value)); }

  // The value under `key`: the one found, else `make()` put under `key`.
  template <class Make>
    requires std::convertible_to<std::invoke_result_t<Make&>, Value>
  const Value& get(const Key& key, Make&& make) {
    const std::uint64_t h = hash_(key);
    Slot& slot = slots_[index(h)];
    if (slot.used && slot.hash == h && slot.key == key) return slot.value;
    return store(h, key, make());
  }

 private:
  struct Slot {
    bool used = false;
    std::uint64_t hash = 0;
    Key key{};
    Value value{};
  };

  static std::size_t index(std::uint64_t h) {
    constexpr int bits = std::countr_zero(Slots);
    return static_cast<std::size_t>((h * 0x9e3779b97f4a7c15ULL) >> (64 - bits));
  }

  const Value& store(std::uint64_t h, const Key& key, Value value) {
    Slot& slot = slots_[index(h)];
    slot.used = true;
    slot.hash = h;
    slot.key = key;
    slot.value = std::move(value);
    return slot.value;
  }

  [[no_unique_address]] Hash hash_{};
  std::vector<Slot> slots_ = std::vector<Slot>(Slots);
};

}  // namespace corrax
