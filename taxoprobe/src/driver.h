// The benchmark driver: with the four counts of the command line (options.h), tells a
// knowledge base generated taxonomy knowledge one sentence per `tell`, iteration after
// iteration, times batches of extra iterations and prints one line per batch sample and the
// total time.
// Invariant: the iteration counter n grows by one at the start of every iteration, plain or
// timed, so no two iterations share the predicates "IS" n and "ISA" n.
#pragma once

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corrax/src/kbase.h"
#include "taxoprobe/src/options.h"
#include "taxoprobe/src/output.h"

namespace taxoprobe {

// The sentences of iteration n, written into one reused buffer: a returned view is valid
// until the next call on the same generator.
class TextGen {
 public:
  // "<X0> ISA" n " <X1> -> <X1> IS" n " <X2> -> <X0> ISA" n " <X2> ◊"
  std::string_view inheritance_rule(std::uint64_t n);
  // "<X0> IS" n " <X1> -> <X1> IS" n " <X2> -> <X0> IS" n " <X2> ◊"
  std::string_view transitivity_rule(std::uint64_t n);
  // "animal IS" n " thing ◊" for k = 1, up to "human IS" n " primate ◊" for k = 4.
  // REQUIRES: 1 <= k <= 4.
  std::string_view class_fact(std::size_t k, std::uint64_t n);
  // name j n " ISA" n " " name " ◊", with name the class name at position j mod 5.
  std::string_view member_fact(std::uint64_t j, std::uint64_t n);

 private:
  // The inheritance rule of iteration n, or its transitivity rule.
  std::string_view rule(std::uint64_t n, bool inheritance);
  // The digits of n, written once for all the texts of an iteration, with room after them as
  // every piece of a text has (see driver.cpp).
  void write_digits(std::uint64_t n);
  char* put_digits(char* out) const;

  std::array<char, 192> text_;  // the longest text and a piece's room after it
  std::array<char, 24> digits_ = {'0'};
  std::size_t digit_count_ = 1;
  std::uint64_t digits_of_ = 0;
};

// Timed iterations per batch line.
inline constexpr std::size_t batch_iterations = 20;

// Whether plain iteration `i` (from 0) is followed by a batch: samples are asked for, and i
// is a multiple of report or the last plain iteration. REQUIRES: opt.report != 0.
bool takes_batch(const Opt& opt, std::uint64_t i);

// Prints "2n rule_time n*(facts+4) fact_time": the rules and facts told so far and the
// mean milliseconds per told rule and per told fact over the batch's iterations, given
// each iteration's rule and fact durations in whole microseconds. The line is sent on at
// once, with the log records before it, so that it shows through a pipe as it comes.
void write_batch_line(Output& out, std::uint64_t n, std::uint64_t facts,
                      const std::array<double, batch_iterations>& rule_micros,
                      const std::array<double, batch_iterations>& fact_micros);

// Prints "total time: " and the elapsed seconds, from whole microseconds, and sends it on
// as a batch line is.
void write_total(Output& out, double micros);

// A duration as a whole number of microseconds (rounded down), converted to double.
template <class Rep, class Period>
double whole_micros(std::chrono::duration<Rep, Period> d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

// One run of the benchmark against `kb`, printing to `out`. `Clock` is monotonic, so a
// later reading is never earlier and no duration is negative.
template <corrax::KBase K, class Clock>
class Benchmark {
  static_assert(Clock::is_steady, "durations must not go negative");

 public:
  // REQUIRES: opt.report != 0.
  Benchmark(const Opt& opt, K& kb, Output& out) : opt_(opt), kb_(kb), out_(out) {}

  // The plain iterations, each followed by its batch if it takes one, then the total line.
  void run() {
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < opt_.rules; ++i) {
      ++n_;
      tell_rules();
      tell_facts();
      if (!takes_batch(opt_, i)) continue;
      for (std::uint64_t s = 0; s < opt_.samples; ++s) batch_line();
    }
    write_total(out_, whole_micros(Clock::now() - start));
  }

 private:
  // 20 timed iterations; generating the texts is part of what is timed.
  void batch_line() {
    std::array<double, batch_iterations> rule_micros;
    std::array<double, batch_iterations> fact_micros;
    for (std::size_t k = 0; k < batch_iterations; ++k) {
      ++n_;
      const auto t0 = Clock::now();
      tell_rules();
      const auto t1 = Clock::now();
      tell_facts();
      const auto t2 = Clock::now();
      rule_micros[k] = whole_micros(t1 - t0);
      fact_micros[k] = whole_micros(t2 - t1);
    }
    write_batch_line(out_, n_, opt_.facts, rule_micros, fact_micros);
  }

  void tell_rules() {
    kb_.tell(texts_.inheritance_rule(n_));
    kb_.tell(texts_.transitivity_rule(n_));
  }

  void tell_facts() {
    for (std::size_t k = 1; k <= 4; ++k) kb_.tell(texts_.class_fact(k, n_));
    for (std::uint64_t j = 0; j < opt_.facts; ++j) kb_.tell(texts_.member_fact(j, n_));
  }

  const Opt& opt_;
  K& kb_;
  Output& out_;
  TextGen texts_;
  std::uint64_t n_ = 0;
};

// The whole benchmark: makes one knowledge base with `G::gen_kb()`, runs the iterations and
// batches against it and prints to `out`; the knowledge base is released at the end.
// `on_made`, when given, is called with the knowledge base before anything is told (to log
// it, to count its facts in a stop) and with nullptr before it is released.
// REQUIRES: opt.report != 0 (parse_options guarantees it).
template <corrax::KBGen G, class Clock = std::chrono::steady_clock>
void run_benchmark(const Opt& opt, Output& out, void (*on_made)(typename G::KB*) = nullptr) {
  typename G::KB kb = G::gen_kb();
  if (on_made != nullptr) on_made(&kb);
  Benchmark<typename G::KB, Clock>(opt, kb, out).run();
  if (on_made != nullptr) on_made(nullptr);
}

}  // namespace taxoprobe
