// Path identities, and the substitution of a matching into paths and into a fact's text.
#include "corrax/src/path.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "absl/container/node_hash_set.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/hash.h"

namespace corrax {
namespace {

// Where a path's first replaced segment stands, and what replaces it.
struct Replaced {
  std::size_t index;
  const CXSegment* value;  // nullptr when nothing is replaced
};

Replaced first_replaced(const CXPath& path, const Matching& matching) {
  for (std::size_t i = 0; i < path.segments.size(); ++i) {
    if (const CXSegment* value = replacement(*path.segments[i], matching)) return {i, value};
  }
  return {path.segments.size(), nullptr};
}

// The start of a path's chain that was replaced by a value: everything below it is skipped.
struct Cut {
  Segments chain;
  std::size_t length;
};

// True when `path` lies strictly inside a sub-tree that was already replaced.
using Cuts = absl::InlinedVector<Cut, 2>;

bool below_any(const Cuts& cuts, const CXPath& path) {
  for (const Cut& cut : cuts) {
    if (cut.length < path.segments.size() && begins_with(path, cut.chain, cut.length)) {
      return true;
    }
  }
  return false;
}

Chain chain_prefix(Segments chain, std::size_t length) {
  return Chain(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(length));
}

// The chain of `path` up to its replaced segment, with the replacement in its place.
Chain replaced_chain(const CXPath& path, const Replaced& r) {
  Chain chain = chain_prefix(path.segments, r.index);
  chain.push_back(r.value);
  return chain;
}

// The paths as a substitution of the whole fact sees them, in order: `on_replaced(path, r)`
// for a path with a replaced segment, `on_kept(path)` for a leaf path nothing replaces.
// Paths inside a sub-tree already replaced, and inner paths nothing replaces, are passed over.
template <class OnReplaced, class OnKept>
void for_each_substituted(const CXPaths& paths, const Matching& matching, OnReplaced&& on_replaced,
                          OnKept&& on_kept) {
  Cuts cuts;
  for (const CXPath& path : paths) {
    if (below_any(cuts, path)) continue;
    const Replaced r = first_replaced(path, matching);
    if (r.value != nullptr) {
      cuts.push_back({path.segments, r.index + 1});
      on_replaced(path, r);
    } else if (path.value->is_leaf) {
      on_kept(path);
    }
  }
}

}  // namespace

std::uint64_t path_identity(Segments chain) {
  SipHasher13 hasher;
  for (const CXSegment* segment : chain) {
    hasher.write(segment->name);
    hasher.write_byte(0xFF);
  }
  hasher.write(chain.back()->text);
  hasher.write_byte(0xFF);
  return hasher.finish();
}

// The long chains of every path, each kept once, under a lock: lexicons on other threads
// keep theirs here too. Only grammars whose var-range nodes nest reach it.
struct ChainStore {
  std::mutex mutex;
  absl::node_hash_set<std::vector<const CXSegment*>> chains;
};
ChainStore& long_chains() {
  static ChainStore* const store = new ChainStore;
  return *store;
}

const CXSegment* const* PathChain::kept(Segments chain) {
  ChainStore& store = long_chains();
  const std::lock_guard<std::mutex> lock(store.mutex);
  return store.chains.emplace(chain.begin(), chain.end()).first->data();
}

bool operator==(const PathChain& a, const PathChain& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

CXPath::CXPath(Segments chain)
    : value(chain.empty() ? nullptr : chain.back()), segments(chain), identity(0) {
  if (chain.empty()) fail("no empty paths");
  identity = path_identity(chain);
}

bool begins_with(const CXPath& path, Segments chain, std::size_t length) {
  if (path.segments.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (!same_segment(chain[i], path.segments[i])) return false;
  }
  return true;
}

CXPath substitute(const CXPath& path, const Matching& matching) {
  const Replaced r = first_replaced(path, matching);
  if (r.value == nullptr) return path;
  return CXPath(replaced_chain(path, r));
}

void substitute_paths_to_string(const CXPaths& paths, const Matching& matching, std::string& out) {
  out.clear();
  for_each_substituted(
      paths, matching, [&](const CXPath&, const Replaced& r) { out.append(r.value->text); },
      [&](const CXPath& path) { out.append(path.value->text); });
}

void leaf_text(const CXPaths& paths, std::string& out) {
  std::size_t size = 0;
  for (const CXPath& path : paths) {
    if (path.value->is_leaf) size += path.value->text.size();
  }
  out.clear();
  out.reserve(size);
  for (const CXPath& path : paths) {
    if (path.value->is_leaf) out.append(path.value->text);
  }
}

bool holds_variable(const CXPaths& paths) {
  for (const CXPath& path : paths) {
    if (path.value->is_var) return true;
  }
  return false;
}

std::string substitute_paths_to_string(const CXPaths& paths, const Matching& matching) {
  std::string out;
  substitute_paths_to_string(paths, matching, out);
  return out;
}

CXPaths substitute_paths_owning(const CXPaths& paths, const Matching& matching) {
  CXPaths result;
  for_each_substituted(
      paths, matching,
      [&](const CXPath& path, const Replaced& r) { result.emplace_back(replaced_chain(path, r)); },
      [&](const CXPath& path) { result.push_back(path); });
  return result;
}

}  // namespace corrax
