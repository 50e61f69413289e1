// Micro-benchmarks of the two discrimination trees on a fact set of benchmark size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corrax/src/facttree_internal.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/reader.h"
#include "corrax/tests/fact_paths.h"

namespace {

// A fact set holding `iterations` iterations' worth of member facts (40 each).
struct StoredFacts {
  explicit StoredFacts(int iterations) {
    const char* names[] = {"thing", "animal", "mammal", "primate", "human"};
    for (int n = 1; n <= iterations; ++n) {
      for (int j = 0; j < 10; ++j) {
        for (int k = 0; k <= j % 5; ++k) {
          const std::string fact = std::string(names[j % 5]) + std::to_string(j) +
                                   std::to_string(n) + " ISA" + std::to_string(n) + " " + names[k];
          facts.add_fact(parser.parse_fact(fact));
        }
      }
    }
  }
  corrax::Lexicon lexicon;
  // the trees are measured: facts of the shape the benchmark tells, read by the test language
  corrax::Reader<corrax::testing_paths::WordFacts> parser{lexicon};
  corrax::FactTree facts;
};

void BM_AddFact(benchmark::State& state) {
  StoredFacts stored(1000);
  int n = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    corrax::CXPaths paths = stored.parser.parse_fact("human4" + std::to_string(n) + " ISA" +
                                                     std::to_string(n) + " thing");
    ++n;
    state.ResumeTiming();
    stored.facts.add_fact(std::move(paths));
  }
}
BENCHMARK(BM_AddFact);

void BM_AskFactBool(benchmark::State& state) {
  StoredFacts stored(1000);
  const corrax::CXPaths paths = stored.parser.parse_fact("human4500 ISA500 mammal");
  for (auto _ : state) benchmark::DoNotOptimize(stored.facts.ask_fact_bool(paths));
}
BENCHMARK(BM_AskFactBool);

void BM_AskFactWithVariable(benchmark::State& state) {
  StoredFacts stored(1000);
  const corrax::CXPaths paths = stored.parser.parse_fact("human4500 ISA500 <X1>");
  for (auto _ : state) benchmark::DoNotOptimize(stored.facts.ask_fact(paths));
}
BENCHMARK(BM_AskFactWithVariable);

// A question with its subject open and the rest bound, over fact sets of 10,000 to 80,000
// facts: six answers, whatever the size, once the set has indexed the shape.
void BM_AskFactOpenSubject(benchmark::State& state) {
  StoredFacts stored(static_cast<int>(state.range(0)));
  const corrax::CXPaths paths = stored.parser.parse_fact("<X1> ISA200 mammal");
  // the shape is indexed once questions of it have cost what the index does
  while (stored.facts.indexed_shapes() == 0) stored.facts.ask_fact(paths);
  state.counters["answers"] = static_cast<double>(stored.facts.ask_fact(paths).matchings.size());
  for (auto _ : state) benchmark::DoNotOptimize(stored.facts.ask_fact(paths));
}
BENCHMARK(BM_AskFactOpenSubject)->Arg(250)->Arg(2000);

// The same question walked below every stored subject, as the tree alone answers it.
void BM_AskFactOpenSubjectPlainWalk(benchmark::State& state) {
  StoredFacts stored(static_cast<int>(state.range(0)));
  const corrax::CXPaths paths = stored.parser.parse_fact("<X1> ISA200 mammal");
  for (auto _ : state) {
    corrax::FactMatchings answers;
    benchmark::DoNotOptimize(stored.facts.root.query_paths(paths, 0, corrax::Matching{}, answers));
    benchmark::DoNotOptimize(answers);
  }
}
BENCHMARK(BM_AskFactOpenSubjectPlainWalk)->Arg(250)->Arg(2000);

}  // namespace
