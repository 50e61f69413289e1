// Tells any text, cut into up to four tellings at each "\n--\n", to an engine that records
// derivations, under the budgets of the tell targets; then explains stored facts and checks each
// derivation with the proof checker of the tests, and asks why facts that are not stored are
// not. A derivation the checker refuses is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "corrax/include/corrax/corrax.h"
#include "fuzz/harness.h"
#include "fuzz/tell.h"
#include "taxoprobe/tests/proof_check.h"

namespace {

// Facts explained per input: enough to reach deep derivations, few enough to stay fast.
constexpr std::size_t explained = 50;
// Facts stored per input: fewer than the tell targets store, as each is explained and checked
// against every fact stored.
constexpr std::uint64_t fact_budget = 200;

void tell_and_explain(std::string_view text) {
  corrax::Options options;
  options.record_derivations = true;
  options.other_derivations = 2;
  options.max_facts = fact_budget;
  options.max_steps = corrax::fuzz::step_budget;
  options.max_memory = corrax::fuzz::memory_budget;
  corrax::Engine engine(options);
  std::map<std::string, std::string> told;
  try {
    for (int t = 0; t < 4 && !text.empty(); ++t) {
      const std::size_t cut = t == 3 ? std::string_view::npos : text.find("\n--\n");
      const std::string source = "s" + std::to_string(t);
      told[source] = std::string(text.substr(0, cut));
      text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 4);
      engine.tell(told[source], source);
    }
  } catch (const corrax::Error&) {
    // a failed telling keeps what it stored, which must explain as well
  }
  std::set<std::string> stored;
  const std::vector<corrax::Fact> facts = engine.facts();
  // a stored fact that holds a variable matches as a pattern would, and a derivation through
  // it cannot be given yet (explain fails with ErrorKind::internal): such knowledge is passed
  // over
  for (const corrax::Fact& f : facts) {
    if (f.text.find('<') != std::string::npos) return;
  }
  for (const corrax::Fact& f : facts) stored.insert(taxoprobe::proof::normal(f.text));
  for (std::size_t i = 0; i < facts.size() && i < explained; ++i) {
    const std::optional<corrax::Derivation> d = engine.explain(facts[i].text);
    if (!d) __builtin_trap();  // a stored fact without its derivation
    const std::vector<std::string> faults = taxoprobe::proof::check(*d, stored, told);
    // the faults go to the log of the finding
    for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    if (!faults.empty()) __builtin_trap();
    // the fact with subject and object swapped is mostly not stored: ask why not
    if (facts[i].subject.empty()) continue;
    engine.why_not(facts[i].object + " " + facts[i].relation + " " + facts[i].subject);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    try {
      tell_and_explain(text);
    } catch (const corrax::Error& e) {
      // only a question that is no fact may fail here: a fact's words always read again
      if (e.kind() != corrax::ErrorKind::internal) return;
      std::fprintf(stderr, "%s\n", e.what());
      __builtin_trap();
    }
  });
}
