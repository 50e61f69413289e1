// The command lines of the programs: taxoprobe's four counts, read with CLI11, and the
// reading of a count as an option value and the end of a parse that stops, which
// taxoprobe-tell's command line uses too.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace taxoprobe {

// The command-line options.
struct Opt {
  std::uint64_t facts = 0;    // member facts per iteration, besides the 4 class facts
  std::uint64_t rules = 0;    // plain iterations, 2 rules each
  std::uint64_t samples = 0;  // batch lines per batch
  std::uint64_t report = 1;   // a batch follows every plain iteration whose index it divides
};

// Reads the options from `argv` (argv[0] is the program). Prints help or the version and
// exits when asked to, as `exit_for` says; prints the parser's error and exits with failure
// on a missing, repeated or unknown option or a value that is not an unsigned 64-bit
// decimal number, and on a report of 0. Returns only a complete Opt with report != 0.
Opt parse_options(int argc, const char* const* argv);

// Ends the process once parsing with `app` stopped at `error`: help or the version printed,
// with status 0 (or, when standard output refuses them, the lost-output stop), else the
// parser's error, with status 1. The error names the arguments that were not expected, also
// when a required option then seems missing ("--fact 1"), and shows what the command line
// gave as messages show input: control characters as visible symbols, long texts cut.
[[noreturn]] void exit_for(const CLI::App& app, const CLI::ParseError& error);

// The value of `text` as an option value: one or more ASCII digits and nothing else (no
// sign, no blanks), below 2 to the power 64. nullopt otherwise.
std::optional<std::uint64_t> read_count(std::string_view text);

// Why `read_count` rejects `text`: "empty value", "only the digits 0 to 9 may be written"
// or "too large for 64 bits".
std::string_view count_error(std::string_view text);

// A size in bytes written as digits with an optional unit K, M or G (powers of 1024): "512M",
// "4G", "65536"; nullopt for any other text, or a size of 2^64 bytes or more.
std::optional<std::uint64_t> read_size(std::string_view text);

}  // namespace taxoprobe
