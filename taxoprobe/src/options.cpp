// taxoprobe's command line with CLI11, and the reading of counts.
#include "taxoprobe/src/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "corrax/include/corrax/corrax.h"
#include "corrax/src/util/visible.h"
#include "taxoprobe/src/stops.h"

namespace taxoprobe {
namespace {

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
                  fmt::format("{}: {} is not an unsigned 64-bit decimal number: {}", name,
                              corrax::visible_quote(text), count_error(text)));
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
  app.set_version_flag("-V,--version", std::string(corrax::version()));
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
    exit_for(app, e);
  }
  return opt;
}

void exit_for(const CLI::App& app, const CLI::ParseError& error) {
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    app.exit(error);
    // the help and the version go to std::cout, which writes through to stdout
    flush_output(stdout);
    std::exit(EXIT_SUCCESS);
  }
  // the parser copies what was given into its messages: shown as all input is shown, no
  // control character reaches the terminal raw
  std::string message = corrax::visible(error.what());
  // An unknown option is the likelier mistake when a required one is missing (--fact for
  // --facts): name what was not expected, in command-line order (the parser's own message
  // lists it backwards).
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty() && (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
                          dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)) {
    message = extras.size() > 1 ? "The following arguments were not expected:"
                                : "The following argument was not expected:";
    for (const std::string& extra : extras) {
      message += ' ';
      corrax::append_cut(message, extra, corrax::append_visible);
    }
  }
  // fputs does not throw: the status tells of the failure when the message is lost
  std::fputs(fmt::format("{}\nRun with --help for more information.\n", message).c_str(), stderr);
  std::exit(EXIT_FAILURE);
}

std::optional<std::uint64_t> read_count(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars reads no sign and no blank for an unsigned type; all of the text must be read
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> read_size(std::string_view text) {
  constexpr struct {
    char unit;
    unsigned shift;
  } units[] = {{'K', 10}, {'M', 20}, {'G', 30}};
  for (const auto& u : units) {
    if (!text.ends_with(u.unit)) continue;
    const std::optional<std::uint64_t> count = read_count(text.substr(0, text.size() - 1));
    if (!count || *count > (std::numeric_limits<std::uint64_t>::max() >> u.shift)) {
      return std::nullopt;
    }
    return *count << u.shift;
  }
  return read_count(text);
}

std::string_view count_error(std::string_view text) {
  if (text.empty()) return "empty value";
  for (const char c : text) {
    if (c < '0' || c > '9') return "only the digits 0 to 9 may be written";
  }
  return "too large for 64 bits";
}

}  // namespace taxoprobe
