// What every knowledge base shares, whatever its fact language.
#include <fmt/format.h>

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

bool holds_variable(const CXPaths& paths) {
  for (const CXPath& path : paths) {
    if (path.value->is_var) return true;
  }
  return false;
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

void check_memory(std::size_t limit) {
  if (memory_in_use() <= limit) return;
  fail(fmt::format("memory limit reached: more than {} in use", size_text(limit)),
       ErrorKind::memory_limit);
}
void fail_interrupted() { fail("interrupted", ErrorKind::interrupted); }

ToldAt told_at(std::uint32_t telling, std::string_view part, std::string_view told) {
  const auto begin = static_cast<std::uint32_t>(part.data() - told.data());
  return {telling, begin, begin + static_cast<std::uint32_t>(part.size())};
}

}  // namespace corrax::kbdetail
