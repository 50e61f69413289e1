// The record of stored facts: their order, texts and shapes.
#include "corrax/src/storedfacts.h"

#include <algorithm>

namespace corrax {

StoredFacts::Key StoredFacts::key_of(const CXPaths& paths, bool as_shape) {
  Key key;
  for (const CXPath& path : paths) {
    const CXSegment& last = *path.value;
    if (last.is_empty) continue;
    key.push_back(as_shape && last.in_var_range && last.is_leaf ? 0 : path.identity);
  }
  return key;
}

CXPaths StoredFacts::shape_of(const CXPaths& paths) {
  CXPaths shape;
  std::size_t vars = 0;
  for (const CXPath& path : paths) {
    if (!path.value->in_var_range || !path.value->is_leaf) {
      shape.push_back(path);
      continue;
    }
    Chain chain(path.segments.begin(), path.segments.end());
    chain.back() = &lexicon_.make_var(++vars);
    shape.push_back(CXPath(chain));
  }
  return shape;
}

void StoredFacts::add(const CXPaths& paths, std::string_view text) {
  const auto holds_variable = [](const CXPath& path) { return path.value->is_var; };
  if (std::any_of(paths.begin(), paths.end(), holds_variable)) {
    with_variables_.push_back(texts_.size());
  }
  numbers_.emplace(key_of(paths, false), texts_.size());
  texts_.push_back(text_store_.store(text));
  if (shape_keys_.insert(key_of(paths, true)).second) {
    shapes_.push_back(shape_of(paths));
  }
}

std::optional<std::size_t> StoredFacts::number_of(const CXPaths& paths) const {
  const auto found = numbers_.find(key_of(paths, false));
  if (found == numbers_.end()) return std::nullopt;
  return found->second;
}

}  // namespace corrax
