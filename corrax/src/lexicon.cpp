#include "corrax/src/lexicon.h"

#include <fmt/core.h>

#include "corrax/src/hash.h"
#include "corrax/src/unicode.h"

namespace corrax {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::uint64_t Lexicon::calculate_hash(std::string_view name, std::string_view text,
                                      bool is_leaf) {
  SipHasher13 hasher;
  hasher.write(name);
  hasher.write_byte(0xFF);
  hasher.write(text);
  hasher.write_byte(0xFF);
  hasher.write_byte(is_leaf ? 1 : 0);
  return hasher.finish();
}

std::string_view Lexicon::stored_name(std::string_view name) {
  auto it = names_.find(name);
  if (it != names_.end()) return *it;
  const std::string_view stored = texts_.store(name);
  names_.insert(stored);
  return stored;
}

const CXSegment& Lexicon::intern(std::string_view name, std::string_view text, bool is_leaf) {
  const std::uint64_t key = calculate_hash(name, text, is_leaf);
  auto [it, inserted] = segments.try_emplace(key, nullptr);
  if (!inserted) return *it->second;
  CXSegment& segment = cells_.emplace_back();
  segment.text = texts_.store(text);
  segment.name = stored_name(name);
  segment.is_leaf = is_leaf;
  segment.is_var = name == "var";
  segment.in_var_range = starts_with(name, "v_");
  segment.is_empty = is_white_space(text);
  segment.unique = starts_with(name, "v_u_");
  it->second = &segment;
  return segment;
}

const CXSegment& Lexicon::make_var(std::size_t n) {
  if (n < vars_.size() && vars_[n] != nullptr) return *vars_[n];
  const CXSegment& var = intern("var", fmt::format("<X{}>", n), true);
  if (n >= vars_.size()) vars_.resize(n + 1, nullptr);
  vars_[n] = &var;
  return var;
}

CXPath Lexicon::empty_path() { return CXPath(Chain{&intern("fact", "0", false)}); }

}  // namespace corrax
