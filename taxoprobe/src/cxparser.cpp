// The taxonomy language's shortcuts: the reading of a plain fact, and past reading again, the
// plan of a read fact and the substitution by terms.
#include "taxoprobe/src/cxparser.h"

#include <array>
#include <utility>

namespace taxoprobe {

using corrax::CXPaths;
using corrax::CXSegment;

bool TaxonomyFacts::read(std::string_view text, corrax::ReaderCore& reader, CXPaths& paths) const {
  std::array<corrax::ReaderCore::Leaf, 5> leaves;
  if (!FactParser::read_plain(text, leaves)) return false;
  reader.read_flat(names_.rfact, leaves, paths);
  return true;
}

std::optional<TaxonomyFacts::Plan> TaxonomyFacts::plan(const CXPaths& paths) const {
  if (paths.empty() || paths.size() > max_paths) return std::nullopt;
  const CXSegment* top = paths.front().segments.front();
  if (top->name != names_.rfact) return std::nullopt;
  // (before the first path, i - 1 wraps round to past the end)
  auto blank_or_end = [&](std::size_t i) {
    return i >= paths.size() || paths[i].value->name == names_.blank;
  };
  Plan places;
  places.top = top;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const corrax::CXPath& path = paths[i];
    if (path.segments.size() != 2 || path.segments[0] != top || !path.value->is_leaf) {
      return std::nullopt;
    }
    if (path.value->name != names_.var) continue;
    if (places.size == places.at.size()) return std::nullopt;
    const CXSegment* var = path.value;
    if (places.size == 1 && *places.at[0].var == *var) var = places.at[0].var;
    places.at[places.size++] = {i, var, blank_or_end(i - 1) && blank_or_end(i + 1)};
  }
  return places;
}

bool TaxonomyFacts::substitute(Plan& places, const corrax::Matching& matching,
                               corrax::ReaderCore& reader, CXPaths& paths) {
  // The fact's node and the leaves kept stay; a place replaced takes the path a reading makes
  // of its value, unless the value is the place's own variable.
  corrax::CXPath* const written = paths.data();
  const auto replace = [&](const Place& place, const CXSegment& value) {
    if (&value == place.var || (value.name == names_.var && value.text == place.var->text)) {
      return true;
    }
    if (!place.set_off) return false;
    const corrax::CXPath* path = term_path(*places.top, value, reader);
    if (path == nullptr) return false;
    written[place.index] = *path;
    return true;
  };
  // Only variables may be replaced, not the fact's node, blanks or the relation: with
  // variables for keys nothing else is. A small matching is gone through once, each key
  // looked for among the places, by address first: a rule binds the very records its facts
  // were read with. The key the plan remembers as standing for no place is passed over.
  if (matching.size() <= paths.size()) {
    for (const auto& [key, value] : matching) {
      const bool first = key == places.at[0].var;
      const bool second = key == places.at[1].var;
      if (first || second) {
        if (first && !replace(places.at[0], *value)) return false;
        if (second && !replace(places.at[1], *value)) return false;
        continue;
      }
      if (key == places.other) continue;
      if (key->name != names_.var) return false;
      // both are variables: equal when their texts are
      bool other = true;
      for (std::size_t p = 0; p < places.size; ++p) {
        const Place& place = places.at[p];
        if (place.var->text != key->text) continue;
        if (!replace(place, *value)) return false;
        other = false;
      }
      if (other) places.other = key;
    }
    return true;
  }
  // A large matching finds the fact's other segments unbound sooner than its keys are all
  // looked at.
  if (corrax::replacement(*places.top, matching) != nullptr) return false;
  for (const corrax::CXPath& path : paths) {
    if (path.value->name != names_.var && corrax::replacement(*path.value, matching) != nullptr) {
      return false;
    }
  }
  for (std::size_t p = 0; p < places.size; ++p) {
    const CXSegment* value = matching.find(*places.at[p].var);
    if (value != nullptr && !replace(places.at[p], *value)) return false;
  }
  return true;
}

const corrax::CXPath* TaxonomyFacts::term_path(const CXSegment& top, const CXSegment& value,
                                               corrax::ReaderCore& reader) {
  const std::optional<corrax::CXPath>* path = term_paths_.find({&top, &value});
  if (path == nullptr) path = &read_term_path(top, value, reader);
  return *path ? &**path : nullptr;
}

// out of line: new values are few, and the look-up stays small enough to inline
[[gnu::noinline]] const std::optional<corrax::CXPath>& TaxonomyFacts::read_term_path(
    const CXSegment& top, const CXSegment& value, corrax::ReaderCore& reader) {
  std::optional<corrax::CXPath> path;
  if (const std::optional<std::size_t> rule = FactParser::read_term(value.text)) {
    const corrax::SegmentName name =
        *rule == factgrammar::index<factgrammar::var> ? names_.var : names_.v_name;
    path = reader.leaf_path(top, name, value.text);
  }
  return term_paths_.put({&top, &value}, std::move(path));
}

}  // namespace taxoprobe
