// The benchmark's generated sentences and its batch and total lines.
#include "taxoprobe/src/driver.h"

#include <fmt/compile.h>

#include <iterator>
#include <numeric>
#include <string>

#include "corrax/src/util/numtext.h"
#include "taxoprobe/src/stops.h"

namespace taxoprobe {
namespace {

constexpr std::array<std::string_view, 5> class_names = {"thing", "animal", "mammal", "primate",
                                                         "human"};

}  // namespace

std::string_view TextGen::inheritance_rule(std::uint64_t n) {
  text_.clear();
  fmt::format_to(std::back_inserter(text_),
                 FMT_COMPILE("<X0> ISA{0} <X1> -> <X1> IS{0} <X2> -> <X0> ISA{0} <X2> \u25CA"), n);
  return {text_.data(), text_.size()};
}

std::string_view TextGen::transitivity_rule(std::uint64_t n) {
  text_.clear();
  fmt::format_to(std::back_inserter(text_),
                 FMT_COMPILE("<X0> IS{0} <X1> -> <X1> IS{0} <X2> -> <X0> IS{0} <X2> \u25CA"), n);
  return {text_.data(), text_.size()};
}

std::string_view TextGen::class_fact(std::size_t k, std::uint64_t n) {
  text_.clear();
  // each class is a subclass of the one before it in the list
  fmt::format_to(std::back_inserter(text_), FMT_COMPILE("{} IS{} {} \u25CA"), class_names[k], n,
                 class_names[k - 1]);
  return {text_.data(), text_.size()};
}

std::string_view TextGen::member_fact(std::uint64_t j, std::uint64_t n) {
  text_.clear();
  const std::string_view name = class_names[j % class_names.size()];
  fmt::format_to(std::back_inserter(text_), FMT_COMPILE("{0}{1}{2} ISA{2} {0} \u25CA"), name, j, n);
  return {text_.data(), text_.size()};
}

bool takes_batch(const Opt& opt, std::uint64_t i) {
  return opt.samples != 0 && (i % opt.report == 0 || i + 1 == opt.rules);
}

void write_batch_line(std::FILE* out, std::uint64_t n, std::uint64_t facts,
                      const std::array<double, batch_iterations>& rule_micros,
                      const std::array<double, batch_iterations>& fact_micros) {
  constexpr double iterations = batch_iterations;
  // sums run in list order, so the result does not depend on the summation's grouping
  const double rule_mean =
      std::accumulate(rule_micros.begin(), rule_micros.end(), 0.0) / iterations;
  const double fact_mean =
      std::accumulate(fact_micros.begin(), fact_micros.end(), 0.0) / iterations;
  const double rule_ms = rule_mean / 2000.0;
  const double fact_ms = fact_mean / (static_cast<double>(facts + 4) * 1000.0);
  fmt::print(out, "{} {} {} {}\n", 2 * n, corrax::write_number(rule_ms), n * (facts + 4),
             corrax::write_number(fact_ms));
  flush_output(out);
}

void write_total(std::FILE* out, double micros) {
  fmt::print(out, "total time: {}\n", corrax::write_number(micros / 1'000'000.0));
  flush_output(out);
}

}  // namespace taxoprobe
