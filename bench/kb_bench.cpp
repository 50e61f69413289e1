// Micro-benchmarks of telling: one benchmark rule and one benchmark fact told to a knowledge
// base warmed with a thousand iterations, and the rule-tree climb of one fact.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "taxoprobe/src/driver.h"
#include "taxoprobe/src/kb.h"

namespace {

using taxoprobe::IsaGen;
using taxoprobe::KB;
using taxoprobe::TextGen;

// Tells `kb` `iterations` benchmark iterations with 10 member facts.
void warm(KB& kb, std::uint64_t iterations) {
  TextGen gen;
  for (std::uint64_t n = 1; n <= iterations; ++n) {
    kb.tell(gen.inheritance_rule(n));
    kb.tell(gen.transitivity_rule(n));
    for (std::size_t k = 1; k <= 4; ++k) kb.tell(gen.class_fact(k, n));
    for (std::uint64_t j = 0; j < 10; ++j) kb.tell(gen.member_fact(j, n));
  }
}

void BM_TellRule(benchmark::State& state) {
  KB kb = IsaGen::gen_kb();
  warm(kb, 1000);
  TextGen gen;
  std::uint64_t n = 1'000'000;
  for (auto _ : state) kb.tell(gen.transitivity_rule(n++));
}
BENCHMARK(BM_TellRule);

// A member fact of an iteration whose rules and class facts are told: the fact fires the
// inheritance rule and derives the member's classes.
void BM_TellFact(benchmark::State& state) {
  KB kb = IsaGen::gen_kb();
  warm(kb, 1000);
  TextGen gen;
  const std::uint64_t n = 1001;
  kb.tell(gen.inheritance_rule(n));
  kb.tell(gen.transitivity_rule(n));
  for (std::size_t k = 1; k <= 4; ++k) kb.tell(gen.class_fact(k, n));
  std::uint64_t j = 0;
  for (auto _ : state) kb.tell(gen.member_fact(j++, n));
}
BENCHMARK(BM_TellFact);

void BM_RuleSetQueryPaths(benchmark::State& state) {
  KB kb = IsaGen::gen_kb();
  warm(kb, 1000);
  const corrax::CXPaths paths = kb.parser.parse_fact("human4500 ISA500 mammal");
  for (auto _ : state) benchmark::DoNotOptimize(kb.rules.query_paths(paths));
}
BENCHMARK(BM_RuleSetQueryPaths);

}  // namespace
