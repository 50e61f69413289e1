// The lexicon's table of segments: keys, interning, stored texts and the canonical variables.
#include "corrax/src/lexicon.h"

#include <fmt/core.h>

#include "corrax/src/util/failure.h"
#include "corrax/src/util/hash.h"
#include "corrax/src/util/unicode.h"

namespace corrax {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  // substr clamps the length, so a text shorter than the prefix just compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::uint64_t Lexicon::calculate_hash(std::string_view name, std::string_view text, bool is_leaf) {
  SipHasher13 hasher;
  hasher.write(name);
  // No UTF-8 text contains the byte 0xFF, so "ab" + "c" and "a" + "bc" hash different bytes.
  hasher.write_byte(0xFF);
  hasher.write(text);
  hasher.write_byte(0xFF);
  hasher.write_byte(is_leaf ? 1 : 0);
  return hasher.finish();
}

bool Lexicon::EntryEq::operator()(Entry entry, const Key& key) const {
  if (entry.check != check_of(key.value)) return false;
  const CXSegment& segment = (*cells)[entry.cell];
  if (segment.is_leaf == key.is_leaf && segment.text == key.text && segment.name == key.name) {
    return true;
  }
  return calculate_hash(segment.name, segment.text, segment.is_leaf) == key.value;
}

const CXSegment& Lexicon::intern(std::uint64_t key, std::string_view name, std::string_view text,
                                 bool is_leaf) {
  const Key wanted{key, name, text, is_leaf};
  // The callback runs only when the key is absent, so a hit stores nothing.
  const auto it = segments.lazy_emplace(wanted, [&](const auto& construct) {
    const std::size_t number = cells_.size();
    // Checked before the record is made, since the cast below would wrap to an earlier record's
    // number.
    if (number > UINT32_MAX) fail("too many segments");
    CXSegment& segment = *cells_.make();
    segment.text = texts_.store(text);
    segment.name = name_of(name);
    segment.is_leaf = is_leaf;
    segment.is_var = name == "var";
    // "v_u_x" sets both this flag and unique, while "var" sets neither, only is_var.
    segment.in_var_range = starts_with(name, "v_");
    segment.is_empty = is_white_space(text);
    segment.unique = starts_with(name, "v_u_");
    construct(Entry{static_cast<std::uint32_t>(number), check_of(key)});
  });
  return cells_[it->cell];
}

SegmentName Lexicon::name_of(std::string_view name) {
  const AskedName asked{name.data(), name};
  if (const SegmentName* found = names_.find(asked)) return *found;
  const SegmentName found = SegmentName::of(name);
  // The entry keeps the caller's address but views the handle's own text, so a different name
  // later read at that address compares unequal and misses.
  return names_.put({name.data(), found.view()}, found);
}

const CXSegment& Lexicon::make_var(std::size_t n) {
  if (n < vars_.size() && vars_[n] != nullptr) return *vars_[n];
  const CXSegment& var = intern("var", fmt::format("<X{}>", n), true);
  // Asking for 5 first makes six places; 0 to 4 stay null until asked for.
  if (n >= vars_.size()) vars_.resize(n + 1, nullptr);
  vars_[n] = &var;
  return var;
}

CXPath Lexicon::empty_path() { return CXPath(Chain{&intern("fact", "0", false)}); }

}  // namespace corrax
