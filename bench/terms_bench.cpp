// Micro-benchmarks of the terms layer and the fact reader: interning, reading a fact into
// paths, and substituting a matching into a fact (rebuild and read again).
#include <benchmark/benchmark.h>

#include <string>

#include "corrax/src/lexicon.h"
#include "taxoprobe/src/cxparser.h"

namespace {

using corrax::Lexicon;

// The text is interned once before the timed loop, so each timed call meets a text the lexicon
// already holds. The address of the result is passed on so that the look-up isn't optimized away.
void BM_InternExisting(benchmark::State& state) {
  Lexicon lexicon;
  lexicon.intern("v_name", "primate37", true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&lexicon.intern("v_name", "primate37", true));
  }
}
BENCHMARK(BM_InternExisting);

void BM_InternNew(benchmark::State& state) {
  Lexicon lexicon;
  std::string text = "primate";
  std::size_t i = 0;
  for (auto _ : state) {
    // Cutting back to the seven letters of "primate" gives primate0, primate1 and so on; without
    // it the digits would pile up as primate0, then primate01.
    text.resize(7);
    text += std::to_string(i++);
    benchmark::DoNotOptimize(&lexicon.intern("v_name", text, true));
  }
}
BENCHMARK(BM_InternNew);

void BM_ParseFact(benchmark::State& state) {
  Lexicon lexicon;
  taxoprobe::CXParser parser{lexicon};
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.parse_fact("primate37 ISA7 mammal"));
  }
}
BENCHMARK(BM_ParseFact);

void BM_SubstituteFact(benchmark::State& state) {
  Lexicon lexicon;
  taxoprobe::CXParser parser{lexicon};
  // Reading the paths and building the matching stay outside the loop, so only the substitution is
  // timed; it turns the fact into "primate37 ISA7 animal".
  const corrax::CXPaths paths = parser.parse_fact("<X0> ISA7 <X2>");
  corrax::Matching matching;
  matching.insert(lexicon.intern("var", "<X0>", true), lexicon.intern("v_name", "primate37", true));
  matching.insert(lexicon.intern("var", "<X2>", true), lexicon.intern("v_name", "animal", true));
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.substitute_fact(paths, matching));
  }
}
BENCHMARK(BM_SubstituteFact);

}  // namespace
