#include "taxoprobe/src/cxparser.h"

#include <fmt/core.h>

#include <array>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "corrax/src/util/fatal.h"
#include "corrax/src/util/visible.h"

namespace taxoprobe {
namespace {

using corrax::Chain;
using corrax::CXPaths;
using corrax::CXSegment;
using corrax::peg::Node;

using LookUps = absl::InlinedVector<corrax::ReadCache::LookUp, 16>;

// The first step of interning the segments of `node` and its descendants, in the order the
// walk below interns them: the lexicon lookups of new segments are all started before the
// first one is needed.
void look_up(const corrax::Lexicon& lexicon, const corrax::ReadCache& cache, Node node,
             LookUps& look_ups) {
  const std::string_view text = node.text();
  if (text.empty()) return;
  look_ups.push_back(cache.look_up(lexicon, node.name(), text, node.is_leaf()));
  for (Node child : node.children()) look_up(lexicon, cache, child, look_ups);
}

// The walk behind read_node, on one chain and one list for the whole tree: the chain
// grows by the node's segment on the way down and shrinks again on the way up, which gives
// each child the chain its parent had. `next` is the node's look-up.
void walk(corrax::Lexicon& lexicon, corrax::ReadCache& cache, Node node,
          const corrax::ReadCache::LookUp*& next, Chain& chain, CXPaths& paths) {
  const std::string_view text = node.text();
  if (text.empty()) return;
  const std::string_view name = node.name();
  const bool leaf = node.is_leaf();
  chain.push_back(&cache.intern(lexicon, *next++, name, text, leaf));
  if (leaf || name.substr(0, 2) == "v_") paths.push_back(cache.path(chain));
  for (Node child : node.children()) walk(lexicon, cache, child, next, chain, paths);
  chain.pop_back();
}

// Appends the paths of `node` and below, under `chain`, to `paths`.
void read_node(corrax::Lexicon& lexicon, corrax::ReadCache& cache, Node node, Chain& chain,
               CXPaths& paths) {
  LookUps look_ups;
  look_up(lexicon, cache, node, look_ups);
  const corrax::ReadCache::LookUp* next = look_ups.data();
  walk(lexicon, cache, node, next, chain, paths);
}

// The paths of the first top-level node of a successful parse; `missing` is the message when
// there is none.
CXPaths paths_of_top(corrax::Lexicon& lexicon, corrax::ReadCache& cache,
                     const corrax::peg::Tree& tree, std::string_view missing) {
  const corrax::peg::Nodes top = tree.top();
  if (top.empty()) corrax::fatal(missing);
  Chain chain;
  CXPaths paths;
  read_node(lexicon, cache, top.front(), chain, paths);
  return paths;
}

}  // namespace

CXPaths CXParser::parse_fact(std::string_view text) {
  if (FactParser::parse(text, tree)) corrax::fatal("fact pairset");
  return paths_of_top(lexicon, cache, tree, "fact pair");
}

CXParser::ReadText& CXParser::read_cached(std::string_view cached) {
  const auto address = reinterpret_cast<std::uintptr_t>(cached.data());
  ReadText& slot = read_texts[((address >> 3) ^ (address >> 11)) % read_texts.size()];
  if (slot.data != cached.data() || slot.size != cached.size()) {
    slot.paths = parse_fact(cached);
    slot.places = find_places(slot.paths);
    slot.data = cached.data();
    slot.size = cached.size();
  }
  return slot;
}

const CXPaths& CXParser::parse_cached(std::string_view cached) { return read_cached(cached).paths; }

std::optional<CXParser::Places> CXParser::find_places(const CXPaths& paths) const {
  if (paths.empty() || paths.size() > Recent::max_leaves) return std::nullopt;
  const CXSegment* top = paths.front().segments.front();
  if (top->name != names.rfact) return std::nullopt;
  // (before the first path, i - 1 wraps round to past the end)
  auto blank_or_end = [&](std::size_t i) {
    return i >= paths.size() || paths[i].value->name == names.blank;
  };
  Places places;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const corrax::CXPath& path = paths[i];
    if (path.segments.size() != 2 || path.segments[0] != top || !path.value->is_leaf) {
      return std::nullopt;
    }
    if (path.value->name != names.var) continue;
    if (places.size == places.at.size()) return std::nullopt;
    places.at[places.size++] = {i, blank_or_end(i - 1) && blank_or_end(i + 1)};
  }
  return places;
}

bool CXParser::find_terms(const CXPaths& paths, const Places& places,
                          const corrax::Matching& matching, Terms& terms) const {
  // Only variables may be replaced, not the fact's node, blanks or the relation: with
  // variables for keys nothing else is. A large matching finds the fact's other segments
  // unbound sooner than its keys are all looked at.
  if (matching.size() <= paths.size()) {
    for (const auto& binding : matching) {
      if (binding.first->name != names.var) return false;
    }
  } else {
    if (corrax::replacement(*paths.front().segments.front(), matching) != nullptr) return false;
    for (const corrax::CXPath& path : paths) {
      if (path.value->name != names.var && corrax::replacement(*path.value, matching) != nullptr) {
        return false;
      }
    }
  }
  for (std::size_t p = 0; p < places.size; ++p) {
    const Place& place = places.at[p];
    const CXSegment* value = corrax::replacement(*paths[place.index].value, matching);
    if (value == nullptr) continue;
    if (!place.set_off) return false;
    terms.at[terms.size++] = {place.index, value, factgrammar::index<factgrammar::v_name>};
  }
  return true;
}

std::pair<CXParser::Recent*, bool> CXParser::recent_slot(const CXPaths& paths, const Terms& terms) {
  auto address = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  std::uintptr_t h = address(paths.front().segments.front());
  for (std::size_t t = 0; t < terms.size; ++t) h = h * 31 + address(terms.at[t].value);
  Recent& slot = recent[((h >> 4) ^ (h >> 12)) % recent.size()];
  bool same = slot.fact[0] == paths.front().segments.front() && slot.paths.size() == paths.size() &&
              slot.terms.size == terms.size;
  for (std::size_t i = 0; same && i < paths.size(); ++i) same = slot.fact[i + 1] == paths[i].value;
  for (std::size_t t = 0; same && t < terms.size; ++t) {
    same =
        slot.terms.at[t].index == terms.at[t].index && slot.terms.at[t].value == terms.at[t].value;
  }
  return {&slot, same};
}

std::optional<std::string_view> CXParser::substitute_terms(CXPaths& paths, const Places& places,
                                                           const corrax::Matching& matching) {
  Terms terms;
  if (!find_terms(paths, places, matching, terms)) return std::nullopt;
  auto [slot, same] = recent_slot(paths, terms);
  if (same) {
    paths = slot->paths;
    return slot->text;
  }
  for (std::size_t t = 0; t < terms.size; ++t) {
    const std::optional<std::size_t> rule = FactParser::read_term(terms.at[t].value->text);
    if (!rule) return std::nullopt;
    terms.at[t].rule = *rule;
  }
  // the slot now holds this substitution: the fact it applied to, its text and its paths
  slot->fact[0] = paths.front().segments.front();
  slot->text.clear();
  const Term* term = terms.at.data();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    slot->fact[i + 1] = paths[i].value;
    const bool replaced = term != terms.at.data() + terms.size && term->index == i;
    slot->text.append(replaced ? term->value->text : paths[i].value->text);
    if (replaced) ++term;
  }
  slot->terms = terms;
  // the new leaves interned as a reading interns them
  const CXSegment* fact = &fact_node(slot->text);
  term = terms.at.data();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (term == terms.at.data() + terms.size || term->index != i) {
      const CXSegment* chain[] = {fact, paths[i].value};
      paths[i] = corrax::CXPath(chain, paths[i].identity);
      continue;
    }
    const CXSegment* chain[] = {fact, &term_leaf(*term->value, term->rule)};
    paths[i] = cache.path(chain);
    ++term;
  }
  slot->paths = paths;
  return slot->text;
}

const CXSegment& CXParser::term_leaf(const CXSegment& value, std::size_t rule) {
  // a leaf under the rule's name is the lexicon's record for that reading already
  const corrax::SegmentName name =
      rule == factgrammar::index<factgrammar::var> ? names.var : names.v_name;
  if (value.is_leaf && value.name == name) return value;
  return cache.intern(lexicon, FactParser::name(rule), value.text, true);
}

const CXSegment& CXParser::fact_node(std::string_view text) {
  CXSegment& node = *fact_nodes.make();
  node.text = fact_texts.store(text);
  node.name = names.rfact;
  return node;
}

Substituted CXParser::substitute_cached(std::string_view cached, corrax::Matching matching) {
  const ReadText& read = read_cached(cached);
  return substitute(read.paths, read.places, std::move(matching));
}

Substituted CXParser::substitute_fact(const CXPaths& paths, corrax::Matching matching) {
  return substitute(paths, find_places(paths), std::move(matching));
}

Substituted CXParser::substitute(const CXPaths& paths, const std::optional<Places>& places,
                                 corrax::Matching matching) {
  Substituted s{paths, std::move(matching), std::nullopt};
  if (s.matching.empty()) return s;
  if (places) {
    s.text = substitute_terms(s.paths, *places, s.matching);
    if (s.text) return s;
  }
  return reread(paths, std::move(s.matching));
}

Substituted CXParser::reread(const CXPaths& paths, corrax::Matching matching) {
  Substituted s{{}, std::move(matching), std::nullopt};
  corrax::substitute_paths_to_string(paths, s.matching, rebuilt);
  if (auto error = FactParser::parse(rebuilt, tree)) {
    corrax::fatal(fmt::format("This substituted fact does not parse: {}\n\nerr: {}",
                              corrax::visible_quote(rebuilt), corrax::peg::to_string(*error)));
  }
  s.paths = paths_of_top(lexicon, cache, tree, "2nd fact pair");
  s.text = std::string_view(rebuilt);
  return s;
}

}  // namespace taxoprobe
