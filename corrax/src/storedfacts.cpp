// The record of stored facts: their order and texts, and the table that finds a fact's
// number.
#include "corrax/src/storedfacts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "corrax/src/util/hash.h"

namespace corrax {
namespace {

// A length in seven bits a byte, the lowest first, each byte but the last with its top bit
// set: one byte for the lengths of nearly every fact. Returns the end of what it wrote.
constexpr std::size_t max_length_bytes = (sizeof(std::size_t) * 8 + 6) / 7;
char* pack_length(char* out, std::size_t length) {
  for (; length >= 0x80; length >>= 7) *out++ = static_cast<char>(length | 0x80);
  *out++ = static_cast<char>(length);
  return out;
}

std::size_t unpack_length(const char*& at) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= std::size_t{byte & 0x7fu} << shift;
    if (byte < 0x80) return length;
  }
}

}  // namespace

StoredFacts::Key StoredFacts::key_of(const CXPaths& paths) {
  Key key;
  for (const CXPath& path : paths) {
    if (!path.value->is_empty) key.push_back(path.identity);
  }
  return key;
}

std::uint64_t StoredFacts::hash_of(const Key& key) {
  std::uint64_t hash = key.size();
  for (const std::uint64_t identity : key) hash = fold_spread(hash, identity);
  return hash;
}

// A record is the key's count, its identities, the text's length and the text.
StoredFacts::Key StoredFacts::recorded_key(std::size_t number) const {
  const char* at = records_[number];
  Key key(unpack_length(at));
  std::memcpy(key.data(), at, key.size() * sizeof(std::uint64_t));
  return key;
}

bool StoredFacts::records(std::size_t number, const Key& key) const {
  const char* at = records_[number];
  return unpack_length(at) == key.size() &&
         std::memcmp(at, key.data(), key.size() * sizeof(std::uint64_t)) == 0;
}

std::string_view StoredFacts::text(std::size_t number) const {
  const char* at = records_[number];
  at += unpack_length(at) * sizeof(std::uint64_t);
  const std::size_t length = unpack_length(at);
  return {at, length};
}

std::size_t StoredFacts::slot_of(const Key& key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash >> slot_shift_;; at = (at + 1) & mask) {
    if (slots_[at] == 0 || records(slots_[at] - 1, key)) return at;
  }
}

void StoredFacts::place(std::size_t number, std::uint64_t hash) const {
  // a number placed is of a fact not recorded before, or of one recorded again after the
  // fact set dropped it, which then comes after the first in its probe sequence: so only
  // slots are read, never the records they point to
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash >> slot_shift_;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = static_cast<Slot>(number + 1);
}

void StoredFacts::build(std::size_t count) const {
  slots_.assign(count, 0);
  slot_shift_ = 64 - std::countr_zero(count);
  // in number order, so that a fact recorded twice is found by its first number
  const std::size_t placed = std::min(records_.size(), slot_numbers);
  for (std::size_t number = 0; number < placed; ++number) {
    place(number, hash_of(recorded_key(number)));
  }
}

std::uint64_t StoredFacts::pack(const CXPaths& paths, std::string_view text) {
  // the identities go straight from the paths into the record, with the hash of their key
  std::size_t count = 0;
  for (const CXPath& path : paths) count += path.value->is_empty ? 0 : 1;
  packing_.resize(2 * max_length_bytes + count * sizeof(std::uint64_t) + text.size());
  char* at = pack_length(packing_.data(), count);
  std::uint64_t hash = count;
  for (const CXPath& path : paths) {
    if (path.value->is_empty) continue;
    std::memcpy(at, &path.identity, sizeof path.identity);
    at += sizeof path.identity;
    hash = fold_spread(hash, path.identity);
  }
  at = pack_length(at, text.size());
  std::memcpy(at, text.data(), text.size());
  const std::size_t used = static_cast<std::size_t>(at + text.size() - packing_.data());
  records_.make(record_store_.store({packing_.data(), used}).data());
  return hash;
}

void StoredFacts::add(const CXPaths& paths, std::string_view text) {
  const std::size_t number = records_.size();
  if (holds_variable(paths)) {
    with_variables_.push_back(number);
  }
  const std::uint64_t hash = pack(paths, text);
  if (number >= slot_numbers) {
    beyond_.emplace(key_of(paths), number);
  } else if (!slots_.empty()) {
    // the table, once built, follows every fact; growing places this one too
    if (2 * (number + 1) > slots_.size()) {
      build(2 * slots_.size());
    } else {
      place(number, hash);
    }
  }
}

std::optional<std::size_t> StoredFacts::number_of(const CXPaths& paths) const {
  if (records_.size() == 0) return std::nullopt;
  if (slots_.empty()) build(std::max<std::size_t>(64, std::bit_ceil(2 * records_.size())));
  const Key key = key_of(paths);
  const Slot slot = slots_[slot_of(key, hash_of(key))];
  if (slot != 0) return slot - 1;
  const auto found = beyond_.find(key);
  if (found == beyond_.end()) return std::nullopt;
  return found->second;
}

bool StoredFacts::is_listed(std::size_t number, const CXPaths& paths, const FactSet& facts) const {
  // a fact stored again after it was dropped is listed at its first number
  if (holds_variable(paths)) return true;
  return facts.has_walk(paths) && number_of(paths) == number;
}

}  // namespace corrax
