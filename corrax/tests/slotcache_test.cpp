// Tests of the slot cache against a plain map: whatever it finds is what was last put under
// that key, and a key just put is found.
#include "corrax/src/util/slotcache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

namespace corrax {
namespace {

// Hashes that spread keys, that put every key in one slot under one hash, and that give
// distinct keys equal hashes in pairs: the last two leave only the key compare to tell keys
// apart. Each comes with slots that keep the hash and with slots that do not; `NoZero` says
// that key 0, the default, is never asked for.
template <bool Keeps, bool NoZero = false>
struct Spread {
  static constexpr bool keeps_hash = Keeps;
  static constexpr bool asks_no_default_key = NoZero;
  std::uint64_t operator()(std::uint32_t key) const { return key * 0xff51afd7ed558ccdULL + 1; }
};
template <bool Keeps, bool NoZero = false>
struct Constant {
  static constexpr bool keeps_hash = Keeps;
  static constexpr bool asks_no_default_key = NoZero;
  std::uint64_t operator()(std::uint32_t) const { return 42; }
};
template <bool Keeps, bool NoZero = false>
struct Pairs {
  static constexpr bool keeps_hash = Keeps;
  static constexpr bool asks_no_default_key = NoZero;
  std::uint64_t operator()(std::uint32_t key) const { return key / 2; }
};

enum class Op { find, put, get };

struct Counts {
  int hits = 0;
  int misses = 0;
};

// Random operations on keys below `keys` (from 1 where the hash says key 0 is never asked
// for), each checked against a map of what was put last.
template <class Hash>
Counts run_against_map(std::uint32_t keys, unsigned seed) {
  const std::uint32_t least = Hash::asks_no_default_key ? 1 : 0;
  SlotCache<std::uint32_t, std::string, 64, Hash> cache;
  std::unordered_map<std::uint32_t, std::string> last_put;
  std::mt19937 random(seed);
  Counts counts;
  for (int step = 0; step < 20000; ++step) {
    const auto key = static_cast<std::uint32_t>(least + random() % (keys - least));
    const std::string value = "v" + std::to_string(step);
    const auto op = static_cast<Op>(random() % 3);
    const std::string* found = cache.find(key);
    if (found != nullptr) {
      ++counts.hits;
      EXPECT_EQ(*found, last_put.at(key)) << "key " << key << " step " << step;
    } else {
      ++counts.misses;
    }
    if (op == Op::put) {
      EXPECT_EQ(cache.put(key, value), value);
      last_put[key] = value;
    } else if (op == Op::get) {
      bool made = false;
      const std::string& got = cache.get(key, [&] {
        made = true;
        return value;
      });
      EXPECT_EQ(made, found == nullptr) << "get makes exactly where find misses";
      if (made) last_put[key] = value;
      EXPECT_EQ(got, last_put.at(key));
    }
    if (op != Op::find) {
      const std::string* now = cache.find(key);
      EXPECT_TRUE(now != nullptr && *now == last_put.at(key)) << "a key just put is found";
    }
  }
  return counts;
}

struct Case {
  const char* name;
  Counts (*run)(std::uint32_t, unsigned);
  std::uint32_t keys;
};

TEST(SlotCache, AgreesWithAPlainMap) {
  const Case cases[] = {
      {"spread, fewer keys than slots", &run_against_map<Spread<false>>, 40},
      {"spread, many more keys than slots", &run_against_map<Spread<false>>, 1000},
      {"every key in one slot", &run_against_map<Constant<false>>, 10},
      {"keys sharing hashes in pairs", &run_against_map<Pairs<false>>, 200},
      {"spread, fewer keys than slots, hash kept", &run_against_map<Spread<true>>, 40},
      {"spread, many more keys than slots, hash kept", &run_against_map<Spread<true>>, 1000},
      {"every key in one slot, hash kept", &run_against_map<Constant<true>>, 10},
      {"keys sharing hashes in pairs, hash kept", &run_against_map<Pairs<true>>, 200},
      {"spread, no default key", &run_against_map<Spread<false, true>>, 1000},
      {"every key in one slot, no default key", &run_against_map<Constant<false, true>>, 10},
      {"keys sharing hashes in pairs, no default key", &run_against_map<Pairs<false, true>>, 200},
  };
  for (const Case& c : cases) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      const Counts counts = c.run(c.keys, seed);
      // both outcomes are exercised, so the checks on hits have run
      EXPECT_GT(counts.hits, 100);
      EXPECT_GT(counts.misses, 10);
    }
  }
}

template <class Hash>
void expect_same_hash_not_found() {
  SlotCache<std::uint32_t, int, 8, Hash> cache;
  cache.put(1, 10);
  EXPECT_EQ(cache.find(2), nullptr);
  EXPECT_EQ(cache.get(2, [] { return 20; }), 20);
  EXPECT_EQ(cache.find(1), nullptr) << "the put displaced the slot's entry";
  ASSERT_NE(cache.find(2), nullptr);
  EXPECT_EQ(*cache.find(2), 20);
}

TEST(SlotCache, AKeyWithTheSameHashIsNotFound) {
  expect_same_hash_not_found<Constant<false>>();
  expect_same_hash_not_found<Constant<true>>();
  expect_same_hash_not_found<Constant<false, true>>();
}

// A slot never put is a miss, even for the default key under a hash of zero.
template <class Hash>
void expect_empty_slots_miss() {
  SlotCache<std::uint32_t, int, 8, Hash> cache;
  for (std::uint32_t key = 0; key < 16; ++key) EXPECT_EQ(cache.find(key), nullptr) << key;
  cache.put(3, 30);
  EXPECT_EQ(cache.find(0), nullptr);
  EXPECT_EQ(cache.find(2), nullptr) << "same hash as the key put";
}

TEST(SlotCache, AnEmptySlotHoldsNoDefaultKey) {
  expect_empty_slots_miss<Pairs<false>>();
  expect_empty_slots_miss<Pairs<true>>();
}

TEST(SlotCache, OneSlotHoldsTheLastKeyPut) {
  SlotCache<std::uint32_t, int, 1, Spread<false>> cache;
  cache.put(5, 50);
  cache.put(6, 60);
  EXPECT_EQ(cache.find(5), nullptr);
  ASSERT_NE(cache.find(6), nullptr);
  EXPECT_EQ(*cache.find(6), 60);
}

}  // namespace
}  // namespace corrax
