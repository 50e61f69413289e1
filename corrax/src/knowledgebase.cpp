// What every knowledge base shares, whatever its fact language.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "corrax/src/knowledgebase_impl.h"
#include "corrax/src/util/memory.h"
#include "corrax/src/util/numtext.h"

namespace corrax::kbdetail {

peg::Node first_sentence_node(const peg::Tree& tree) {
  const peg::Nodes top = tree.top();
  if (top.empty()) fail("initial parse tree");
  for (peg::Node node : top) {
    if (!node.is<kgrammar::Grammar, kgrammar::WHITESPACE>()) return node;
  }
  fail("initial parse tree");
}

bool is_fact_text(peg::Node piece) {
  return piece.is<kgrammar::Grammar, kgrammar::fact>() ||
         piece.is<kgrammar::Grammar, kgrammar::output>();
}

void fail_at_fact_limit(std::uint64_t limit) {
  fail(fmt::format("fact limit reached: more than {} {} would be stored", fmt::group_digits(limit),
                   limit == 1 ? "fact" : "facts"),
       ErrorKind::fact_limit);
}

void fail_at_step_limit(std::uint64_t limit) {
  fail(fmt::format("step limit reached: more than {} {} in one telling", fmt::group_digits(limit),
                   limit == 1 ? "step" : "steps"),
       ErrorKind::step_limit);
}

std::uint64_t check_memory(std::size_t limit) {
  // Asking the allocator costs more the larger the heap, and a step rarely takes much: the
  // next look comes as many steps later as sixteenths of the limit are still free, for one
  // step makes at most one string transform's text, which stays under a sixteenth. Near the
  // limit it comes after every step.
  const std::size_t in_use = memory_in_use();
  if (in_use <= limit) return (limit - in_use) / (limit / 16 + 1);
  fail(fmt::format("memory limit reached: more than {} in use", size_text(limit)),
       ErrorKind::memory_limit);
}
void fail_interrupted() { fail("interrupted", ErrorKind::interrupted); }

ToldAt told_at(std::uint32_t telling, std::string_view part, std::string_view told) {
  const auto begin = static_cast<std::uint32_t>(part.data() - told.data());
  return {telling, begin, begin + static_cast<std::uint32_t>(part.size())};
}

namespace {

// A side of a unification and what stands at a position there: a variable of the pattern,
// a variable of the fact, or a value.
struct Term {
  enum class Kind { pattern_variable, fact_variable, value } kind;
  const CXSegment* segment;

  bool is_variable() const { return kind != Kind::value; }
  friend bool operator==(const Term& a, const Term& b) {
    return a.kind == b.kind && same_segment(a.segment, b.segment);
  }
};

// The bindings of a unification: each variable bound once, to a value or another variable.
class Unifier {
 public:
  // Binds what `a` and `b` stand for to each other; false when they are two values apart.
  bool unify(Term a, Term b) {
    a = resolve(a);
    b = resolve(b);
    if (a == b) return true;
    if (a.is_variable()) {
      bound_.emplace_back(a, b);
    } else if (b.is_variable()) {
      bound_.emplace_back(b, a);
    } else {
      return false;
    }
    return true;
  }

 private:
  // What `term` stands for: the end of its chain of bindings.
  Term resolve(Term term) const {
    for (;;) {
      const auto binding = std::find_if(bound_.begin(), bound_.end(),
                                        [&](const auto& b) { return b.first == term; });
      if (binding == bound_.end()) return term;
      term = binding->second;
    }
  }

  // a fact binds a handful of variables: a list beats a map
  absl::InlinedVector<std::pair<Term, Term>, 4> bound_;
};

// The non-empty paths of a fact, in order.
absl::InlinedVector<const CXPath*, 5> non_empty(const CXPaths& paths) {
  absl::InlinedVector<const CXPath*, 5> kept;
  for (const CXPath& path : paths) {
    if (!path.value->is_empty) kept.push_back(&path);
  }
  return kept;
}

// True when `a` and `b` lead to the same position: chains of the same rules but for the last.
bool same_position(const CXPath& a, const CXPath& b) {
  if (a.segments.size() != b.segments.size()) return false;
  for (std::size_t i = 0; i + 1 < a.segments.size(); ++i) {
    if (a.segments[i]->name != b.segments[i]->name) return false;
  }
  return true;
}

}  // namespace

bool unifies(const CXPaths& pattern, const CXPaths& fact) {
  const auto asked = non_empty(pattern);
  const auto stored = non_empty(fact);
  if (asked.size() != stored.size()) return false;
  Unifier unifier;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const CXPath& a = *asked[i];
    const CXPath& s = *stored[i];
    if (!a.value->is_var && !s.value->is_var) {
      if (a.identity != s.identity) return false;
      continue;
    }
    if (!same_position(a, s)) return false;
    const Term from_pattern{a.value->is_var ? Term::Kind::pattern_variable : Term::Kind::value,
                            a.value};
    const Term from_fact{s.value->is_var ? Term::Kind::fact_variable : Term::Kind::value, s.value};
    if (!unifier.unify(from_pattern, from_fact)) return false;
  }
  return true;
}

}  // namespace corrax::kbdetail
