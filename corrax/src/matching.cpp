#include "corrax/src/matching.h"

#include <algorithm>

#include "corrax/src/fatal.h"

namespace corrax {

void Matching::insert(const CXSegment& key, const CXSegment& value) {
  for (Entry& e : entries_) {
    if (same_segment(e.first, &key)) {
      e.second = &value;
      return;
    }
  }
  entries_.emplace_back(&key, &value);
}

bool operator==(const Matching& a, const Matching& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const Matching::Entry& e) {
    const CXSegment* other = b.find(*e.first);
    return other != nullptr && same_segment(other, e.second);
  });
}

void append_debug_form(std::string& out, const Matching& matching) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : matching) {
    if (!first) out.append(", ");
    first = false;
    append_debug_form(out, *key);
    out.append(": ");
    append_debug_form(out, *value);
  }
  out.push_back('}');
}

std::string debug_form(const Matching& matching) {
  std::string out;
  append_debug_form(out, matching);
  return out;
}

Matching get_real_matching(const Matching& matching, const Matching& varmap) {
  Matching real;
  real.reserve(matching.size());
  for (const auto& [canonical, value] : matching) {
    const CXSegment* own = varmap.find(*canonical);
    if (own == nullptr) fatal("no variable for " + debug_form(*canonical) + " in the varmap");
    real.insert(*own, *value);
  }
  return real;
}

}  // namespace corrax
