// A matching binds variables to values: a small map from variable segment to value segment.
// Keys are compared by segment value (name and text), so any reference to the same variable
// finds its binding; inserting a present key replaces its value. A rule binds a handful of
// variables, so a flat vector beats a node-based map; iteration order is insertion order and
// nothing may depend on it. Two bindings live inline: a rule waiting in the tree has bound two
// variables at most in the taxonomy language and its varmap holds one or two, and those
// rules are the most numerous matchings kept; a matching that grows past two moves to the heap.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "corrax/src/segment.h"

namespace corrax {

class Matching {
 public:
  using Entry = std::pair<const CXSegment*, const CXSegment*>;

  // The value bound to `key`, or nullptr.
  const CXSegment* find(const CXSegment& key) const {
    for (const Entry& e : entries_) {
      if (same_segment(e.first, &key)) return e.second;
    }
    return nullptr;
  }
  bool contains(const CXSegment& key) const { return find(key) != nullptr; }

  // Binds `key` to `value`, replacing an earlier binding of the same key.
  void insert(const CXSegment& key, const CXSegment& value);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Equal when both hold the same bindings, in any order.
  friend bool operator==(const Matching& a, const Matching& b);

 private:
  absl::InlinedVector<Entry, 2> entries_;
};

// Appends the debug form: {key: value, …} with each segment in its debug form.
void append_debug_form(std::string& out, const Matching& matching);
std::string debug_form(const Matching& matching);

// Re-keys bindings of canonical variables by a rule's own variables through `varmap`
// (canonical variable -> the rule's variable). A key missing from `varmap` is a broken
// invariant and stops the process.
Matching get_real_matching(const Matching& matching, const Matching& varmap);

}  // namespace corrax
