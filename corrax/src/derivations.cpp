// The record of how each stored fact came to be stored.
#include "corrax/src/derivations.h"

#include <limits>
#include <utility>

namespace corrax {
namespace {

// Shadow keys are segments of this name, whose text is the variable's, "@" and the
// antecedent's index: no grammar names a rule so, and "@" stands in no variable.
constexpr std::string_view shadow_name = "shadow";

// The antecedent index of a shadow key's text "<V>@N", and the variable's text.
std::pair<std::string_view, std::size_t> read_shadow(std::string_view text) {
  const std::size_t at = text.rfind('@');
  std::size_t antecedent = 0;
  for (const char c : text.substr(at + 1)) antecedent = antecedent * 10 + (c - '0');
  return {text.substr(0, at), antecedent};
}

}  // namespace

void Derivations::add(Origin&& origin) { first_.make(Entry{std::move(origin), 0}); }

void Derivations::add_again(std::size_t number, Origin&& origin) {
  Entry& entry = first_[number];
  if (entry.again != std::numeric_limits<std::uint32_t>::max()) ++entry.again;
  if (others_ == 0) return;
  std::vector<Origin>& kept = others_of_[number];
  if (kept.size() < others_) kept.push_back(std::move(origin));
}

std::span<const Origin> Derivations::others(std::size_t number) const {
  const auto found = others_of_.find(number);
  if (found == others_of_.end()) return {};
  return found->second;
}

const CXSegment& shadow_key(Lexicon& lexicon, const CXSegment& variable, std::size_t antecedent) {
  std::string text(variable.text.view());
  text += '@';
  text += std::to_string(antecedent);
  return lexicon.intern_with_text(shadow_name, std::move(text), true);
}

bool is_shadow(const CXSegment& key) { return key.name.view() == shadow_name; }

void keep_replaced(Lexicon& lexicon, const Matching& before, std::size_t antecedent,
                   Matching& after) {
  for (const auto& [key, value] : before) {
    if (is_shadow(*key)) continue;
    const CXSegment* now = after.find(*key);
    if (now != nullptr && !same_segment(now, value)) {
      after.insert(shadow_key(lexicon, *key, antecedent), *value);
    }
  }
}

Matching bindings_at(const Matching& fired, std::size_t antecedent) {
  Matching at = without_shadows(fired);
  // each variable takes the value it had before the first replacement at or after the
  // antecedent: the shadow of the smallest index from `antecedent` on
  absl::flat_hash_map<std::string_view, std::size_t> taken;
  for (const auto& [key, value] : fired) {
    if (!is_shadow(*key)) continue;
    const auto [variable, index] = read_shadow(key->text.view());
    if (index < antecedent) continue;
    const auto [slot, fresh] = taken.emplace(variable, index);
    if (!fresh && slot->second < index) continue;
    slot->second = index;
    for (const auto& [own, unused] : fired) {
      if (!is_shadow(*own) && own->text.view() == variable) at.insert(*own, *value);
    }
  }
  return at;
}

Matching without_shadows(const Matching& fired) {
  Matching plain;
  for (const auto& [key, value] : fired) {
    if (!is_shadow(*key)) plain.insert(*key, *value);
  }
  return plain;
}

}  // namespace corrax
