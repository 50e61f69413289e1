#include "taxoprobe/src/cxparser.h"

#include <fmt/core.h>

#include <utility>

#include "corrax/src/fatal.h"
#include "taxoprobe/src/factgrammar.h"

namespace taxoprobe {
namespace {

using corrax::Chain;
using corrax::CXPaths;
using corrax::CXSegment;
using corrax::peg::Node;

// The walk behind visit_parse_node, on one chain and one list for the whole tree: the chain
// grows by the node's segment on the way down and shrinks again on the way up, which gives
// each child the chain its parent had.
void walk(corrax::Lexicon& lexicon, corrax::ReadCache& cache, Node node, Chain& chain,
           CXPaths& paths) {
  const std::string_view text = node.text();
  if (text.empty()) return;
  const std::string_view name = node.name();
  const bool leaf = node.is_leaf();
  chain.push_back(&cache.intern(lexicon, name, text, leaf));
  if (leaf || name.substr(0, 2) == "v_") paths.push_back(cache.path(chain));
  for (Node child : node.children()) walk(lexicon, cache, child, chain, paths);
  chain.pop_back();
}

// The paths of the first top-level node of a successful parse; `missing` is the message when
// there is none.
CXPaths paths_of_top(corrax::Lexicon& lexicon, corrax::ReadCache& cache,
                     const corrax::peg::Tree& tree,
                     std::string_view missing) {
  const corrax::peg::Nodes top = tree.top();
  if (top.empty()) corrax::fatal(missing);
  Chain chain;
  CXPaths paths;
  walk(lexicon, cache, top.front(), chain, paths);
  return paths;
}

}  // namespace

CXPaths CXParser::parse_fact(std::string_view text) {
  if (FactParser::parse(text, tree)) corrax::fatal("fact pairset");
  return paths_of_top(lexicon, cache, tree, "fact pair");
}

CXPaths CXParser::visit_parse_node(Node node, Chain chain, CXPaths paths) {
  walk(lexicon, cache, node, chain, paths);
  return paths;
}

const CXPaths& CXParser::parse_cached(std::string_view cached) {
  const auto address = reinterpret_cast<std::uintptr_t>(cached.data());
  ReadText& slot = read_texts[((address >> 3) ^ (address >> 11)) % read_texts.size()];
  if (slot.data != cached.data() || slot.size != cached.size()) {
    slot.paths = parse_fact(cached);
    slot.data = cached.data();
    slot.size = cached.size();
  }
  return slot.paths;
}

Substituted CXParser::substitute_fact(const CXPaths& paths, corrax::Matching matching) {
  if (matching.empty()) return {paths, std::move(matching), std::nullopt};
  corrax::substitute_paths_to_string(paths, matching, rebuilt);
  if (auto error = FactParser::parse(rebuilt, tree)) {
    corrax::fatal(fmt::format("This substituted fact does not parse: \"{}\"\n\nerr: {}", rebuilt,
                              corrax::peg::to_string(*error)));
  }
  CXPaths substituted = paths_of_top(lexicon, cache, tree, "2nd fact pair");
  return {std::move(substituted), std::move(matching), std::string_view(rebuilt)};
}

}  // namespace taxoprobe
