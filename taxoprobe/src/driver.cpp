#include "taxoprobe/src/driver.h"

#include <fmt/compile.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <string>
#include <system_error>

#include "corrax/src/util/numtext.h"
#include "taxoprobe/src/stops.h"

namespace taxoprobe {
namespace {

constexpr std::array<std::string_view, 5> class_names = {"thing", "animal", "mammal", "primate",
                                                         "human"};

// Declares a required option of one value, read with `read_count`. A value that it rejects
// is a conversion error naming the option by its long name (after the last comma of
// `flags`) and giving the reader's reason.
CLI::Option* add_count(CLI::App& app, const std::string& flags, std::uint64_t& field,
                       const std::string& help) {
  return app
      .add_option_function<std::string>(
          flags,
          [&field, name = flags.substr(flags.rfind(',') + 1)](const std::string& text) {
            const std::optional<std::uint64_t> value = read_count(text);
            if (!value) {
              throw CLI::ConversionError(
                  fmt::format("{}: \"{}\" is not an unsigned 64-bit decimal number: {}", name, text,
                              count_error(text)));
            }
            field = *value;
          },
          help)
      ->required()
      ->type_name("UINT");
}

}  // namespace

Opt parse_options(int argc, const char* const* argv) {
  Opt opt;
  CLI::App app("Benchmarking corrax.", "taxoprobe");
  app.set_version_flag("-V,--version", "0.1.0");
  add_count(app, "-f,--facts", opt.facts, "number of facts");
  add_count(app, "-r,--rules", opt.rules, "number of rules");
  add_count(app, "-s,--samples", opt.samples, "number of samples per batch");
  // -r is taken by --rules, so the report interval has only its long name
  add_count(app, "--report", opt.report, "take batch of samples every so many rules")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // batches follow the plain iterations whose index is a multiple of report
            return read_count(text) == 0 ? "must be at least 1 (a batch every so many rules)" : "";
          },
          "", "nonzero"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::exit(app.exit(e) == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  return opt;
}

std::optional<std::uint64_t> read_count(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars reads no sign and no blank for an unsigned type; all of the text must be read
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string_view count_error(std::string_view text) {
  if (text.empty()) return "empty value";
  for (const char c : text) {
    if (c < '0' || c > '9') return "only the digits 0 to 9 may be written";
  }
  return "too large for 64 bits";
}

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
