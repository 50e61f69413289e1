// The taxonomy language's shortcuts: the reading of a plain fact, and past reading again, the
// plan of a read fact and the substitution by terms.
#include "taxoprobe/src/cxparser.h"

#include <array>
#include <utility>

namespace taxoprobe {

using corrax::CXPaths;
using corrax::CXSegment;

bool TaxonomyFacts::read(std::string_view text, corrax::ReaderCore& reader, CXPaths& paths) const {
  const std::optional<std::array<FactParser::Leaf, 5>> plain = FactParser::read_plain(text);
  if (!plain) return false;
  std::array<corrax::ReaderCore::Leaf, 5> leaves;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    leaves[i] = {FactParser::name((*plain)[i].rule), (*plain)[i].text};
  }
  reader.read_flat(FactParser::name(factgrammar::index<factgrammar::rfact>), leaves, paths);
  return true;
}

std::optional<TaxonomyFacts::Plan> TaxonomyFacts::plan(const CXPaths& paths) const {
  if (paths.empty() || paths.size() > Recent::max_leaves) return std::nullopt;
  const CXSegment* top = paths.front().segments.front();
  if (top->name != names_.rfact) return std::nullopt;
  // (before the first path, i - 1 wraps round to past the end)
  auto blank_or_end = [&](std::size_t i) {
    return i >= paths.size() || paths[i].value->name == names_.blank;
  };
  Plan places;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const corrax::CXPath& path = paths[i];
    if (path.segments.size() != 2 || path.segments[0] != top || !path.value->is_leaf) {
      return std::nullopt;
    }
    if (path.value->name != names_.var) continue;
    if (places.size == places.at.size()) return std::nullopt;
    places.at[places.size++] = {i, blank_or_end(i - 1) && blank_or_end(i + 1)};
  }
  return places;
}

bool TaxonomyFacts::find_terms(const CXPaths& paths, const Plan& places,
                               const corrax::Matching& matching, Terms& terms) const {
  // Only variables may be replaced, not the fact's node, blanks or the relation: with
  // variables for keys nothing else is. A large matching finds the fact's other segments
  // unbound sooner than its keys are all looked at.
  if (matching.size() <= paths.size()) {
    for (const auto& binding : matching) {
      if (binding.first->name != names_.var) return false;
    }
  } else {
    if (corrax::replacement(*paths.front().segments.front(), matching) != nullptr) return false;
    for (const corrax::CXPath& path : paths) {
      if (path.value->name != names_.var && corrax::replacement(*path.value, matching) != nullptr) {
        return false;
      }
    }
  }
  for (std::size_t p = 0; p < places.size; ++p) {
    const Place& place = places.at[p];
    const CXSegment* value = corrax::replacement(*paths[place.index].value, matching);
    if (value == nullptr) continue;
    if (!place.set_off) return false;
    terms.at[terms.size++] = {place.index, value};
  }
  return true;
}

std::pair<TaxonomyFacts::Recent*, bool> TaxonomyFacts::recent_slot(const CXPaths& paths,
                                                                   const Terms& terms) {
  // facts of one rule have one node, so the slot is chosen by the leaves
  auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  std::uintptr_t h = address(paths.front().value) * 31 + address(paths[paths.size() / 2].value);
  for (std::size_t t = 0; t < terms.size; ++t) h = h * 31 + address(terms.at[t].value);
  Recent& slot = recent_[((h >> 4) ^ (h >> 12)) % recent_.size()];
  bool same = slot.fact[0] == paths.front().segments.front() && slot.paths.size() == paths.size() &&
              slot.terms.size == terms.size;
  for (std::size_t i = 0; same && i < paths.size(); ++i) same = slot.fact[i + 1] == paths[i].value;
  for (std::size_t t = 0; same && t < terms.size; ++t) {
    same =
        slot.terms.at[t].index == terms.at[t].index && slot.terms.at[t].value == terms.at[t].value;
  }
  return {&slot, same};
}

const CXPaths* TaxonomyFacts::substitute(const CXPaths& paths, const Plan& places,
                                         const corrax::Matching& matching,
                                         corrax::ReaderCore& reader) {
  Terms terms;
  if (!find_terms(paths, places, matching, terms)) return nullptr;
  auto [slot, same] = recent_slot(paths, terms);
  if (same) return &slot->paths;
  std::array<const CXSegment*, 2> leaves{};
  for (std::size_t t = 0; t < terms.size; ++t) {
    leaves[t] = term_leaf(*terms.at[t].value, reader);
    if (leaves[t] == nullptr) return nullptr;
  }
  // the slot now holds this substitution: the fact it applied to and its paths
  slot->fact[0] = paths.front().segments.front();
  for (std::size_t i = 0; i < paths.size(); ++i) slot->fact[i + 1] = paths[i].value;
  slot->terms = terms;
  // the fact's node and the leaves kept stay; the new leaves are interned as a reading
  // interns them
  slot->paths = CXPaths(paths);
  for (std::size_t t = 0; t < terms.size; ++t) {
    corrax::CXPath& path = slot->paths[terms.at[t].index];
    const CXSegment* chain[] = {path.segments.front(), leaves[t]};
    path = reader.path(chain);
  }
  return &slot->paths;
}

const CXSegment* TaxonomyFacts::term_leaf(const CXSegment& value, corrax::ReaderCore& reader) {
  const auto address = reinterpret_cast<std::uintptr_t>(&value);
  TermLeaf& slot = term_leaves_[((address >> 4) ^ (address >> 12)) % term_leaves_.size()];
  if (slot.value != &value) slot = {&value, read_term_leaf(value, reader)};
  return slot.leaf;
}

const CXSegment* TaxonomyFacts::read_term_leaf(const CXSegment& value,
                                               corrax::ReaderCore& reader) const {
  const std::optional<std::size_t> rule = FactParser::read_term(value.text);
  if (!rule) return nullptr;
  // a leaf under the rule's name is the lexicon's record for that reading already
  const corrax::SegmentName name =
      *rule == factgrammar::index<factgrammar::var> ? names_.var : names_.v_name;
  if (value.is_leaf && value.name == name) return &value;
  return &reader.segment(FactParser::name(*rule), value.text, true);
}

}  // namespace taxoprobe
