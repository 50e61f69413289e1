// Micro-benchmarks of the two grammars on the benchmark's own texts: the knowledge grammar
// cutting a told rule and a told fact, and the fact grammar reading a member fact and a rule's
// antecedent. Each parse reuses one tree, as the knowledge base does.
#include <benchmark/benchmark.h>

#include <string_view>

#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "taxoprobe/src/factgrammar.h"

namespace {

constexpr std::string_view told_rule = "<X0> ISA7 <X1> -> <X1> IS7 <X2> -> <X0> ISA7 <X2> ◊";
constexpr std::string_view told_fact = "primate37 ISA7 primate ◊";
constexpr std::string_view member_fact = "primate37 ISA7 mammal";
constexpr std::string_view variable_fact = "<X0> ISA7 <X2>";

void knowledge(benchmark::State& state, std::string_view text) {
  corrax::peg::Tree tree;
  for (auto _ : state) {
    const bool failed = corrax::KParser::parse(text, tree).has_value();
    benchmark::DoNotOptimize(failed);
    benchmark::DoNotOptimize(tree.size());
  }
}

void fact(benchmark::State& state, std::string_view text) {
  corrax::peg::Tree tree;
  for (auto _ : state) {
    const bool failed = taxoprobe::FactParser::parse(text, tree).has_value();
    benchmark::DoNotOptimize(failed);
    benchmark::DoNotOptimize(tree.size());
  }
}

BENCHMARK_CAPTURE(knowledge, rule, told_rule);
BENCHMARK_CAPTURE(knowledge, fact, told_fact);
BENCHMARK_CAPTURE(fact, member, member_fact);
BENCHMARK_CAPTURE(fact, variables, variable_fact);

}  // namespace
