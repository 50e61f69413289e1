#include "corrax/src/path.h"

#include "corrax/src/fatal.h"
#include "corrax/src/hash.h"

namespace corrax {
namespace {

// The replacement for `segment`, or nullptr when the matching leaves it alone (unbound, or
// bound to a segment equal to itself).
const CXSegment* replacement(const CXSegment* segment, const Matching& matching) {
  const CXSegment* value = matching.find(*segment);
  if (value == nullptr || same_segment(value, segment)) return nullptr;
  return value;
}

// Where a path's first replaced segment stands, and what replaces it.
struct Replaced {
  std::size_t index;
  const CXSegment* value;  // nullptr when nothing is replaced
};

Replaced first_replaced(const CXPath& path, const Matching& matching) {
  for (std::size_t i = 0; i < path.segments.size(); ++i) {
    if (const CXSegment* value = replacement(path.segments[i], matching)) return {i, value};
  }
  return {path.segments.size(), nullptr};
}

// The start of a path's chain that was replaced by a value: everything below it is skipped.
struct Cut {
  const Chain* chain;
  std::size_t length;
};

// True when `path` lies strictly inside a sub-tree that was already replaced.
using Cuts = absl::InlinedVector<Cut, 2>;

bool below_any(const Cuts& cuts, const CXPath& path) {
  for (const Cut& cut : cuts) {
    if (cut.length < path.segments.size() && begins_with(path, *cut.chain, cut.length)) {
      return true;
    }
  }
  return false;
}

Chain chain_prefix(const Chain& chain, std::size_t length) {
  return Chain(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

std::uint64_t path_identity(const Chain& chain) {
  SipHasher13 hasher;
  for (const CXSegment* segment : chain) {
    hasher.write(segment->name);
    hasher.write_byte(0xFF);
  }
  hasher.write(chain.back()->text);
  hasher.write_byte(0xFF);
  return hasher.finish();
}

CXPath::CXPath(Chain chain) : value(nullptr), segments(std::move(chain)), identity(0) {
  if (segments.empty()) fatal("no empty paths");
  value = segments.back();
  identity = path_identity(segments);
}

bool begins_with(const CXPath& path, const Chain& chain, std::size_t length) {
  if (path.segments.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (!same_segment(chain[i], path.segments[i])) return false;
  }
  return true;
}

CXPath substitute(const CXPath& path, const Matching& matching) {
  const Replaced r = first_replaced(path, matching);
  if (r.value == nullptr) return path;
  Chain chain = chain_prefix(path.segments, r.index);
  chain.push_back(r.value);
  return CXPath(std::move(chain));
}

PathText substitute_to_string(const CXPath& path, const Matching& matching) {
  const Replaced r = first_replaced(path, matching);
  if (r.value == nullptr) return {path.value->text, path.value->is_leaf, std::nullopt};
  return {r.value->text, r.value->is_leaf, CXPath(chain_prefix(path.segments, r.index + 1))};
}

std::pair<CXPath, std::optional<CXPath>> substitute_owning(const CXPath& path,
                                                           const Matching& matching) {
  const Replaced r = first_replaced(path, matching);
  if (r.value == nullptr) return {path, std::nullopt};
  Chain chain = chain_prefix(path.segments, r.index);
  chain.push_back(r.value);
  return {CXPath(std::move(chain)), CXPath(chain_prefix(path.segments, r.index + 1))};
}

void substitute_paths_to_string(const CXPaths& paths, const Matching& matching,
                                std::string& out) {
  out.clear();
  Cuts cuts;
  for (const CXPath& path : paths) {
    if (below_any(cuts, path)) continue;
    const Replaced r = first_replaced(path, matching);
    if (r.value != nullptr) {
      cuts.push_back({&path.segments, r.index + 1});
      out.append(r.value->text);
    } else if (path.value->is_leaf) {
      out.append(path.value->text);
    }
  }
}

std::string substitute_paths_to_string(const CXPaths& paths, const Matching& matching) {
  std::string out;
  substitute_paths_to_string(paths, matching, out);
  return out;
}

CXPaths substitute_paths_owning(const CXPaths& paths, const Matching& matching) {
  CXPaths result;
  Cuts cuts;
  for (const CXPath& path : paths) {
    if (below_any(cuts, path)) continue;
    const Replaced r = first_replaced(path, matching);
    if (r.value != nullptr) {
      cuts.push_back({&path.segments, r.index + 1});
      Chain chain = chain_prefix(path.segments, r.index);
      chain.push_back(r.value);
      result.emplace_back(std::move(chain));
    } else if (path.value->is_leaf) {
      result.push_back(path);
    }
  }
  return result;
}

}  // namespace corrax
