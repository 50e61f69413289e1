// What every fuzz target shares. A fatal stop is the engine's defined answer to bad input, so
// in a fuzz target it unwinds back to the entry point instead of ending the process: only
// crashes, sanitizer reports, hangs and leaks are findings. Nothing but fuzz targets may
// install this handler; the engine itself never catches anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/util/fatal.h"

namespace corrax::fuzz {

// Thrown in place of a fatal stop; only `run_input` catches it.
struct FatalStop {};

namespace detail {
// A stop must say why; one without a message is a finding of its own.
[[noreturn]] inline void throw_stop(std::string_view message) {
  if (message.empty()) __builtin_trap();
  throw FatalStop{};
}
}  // namespace detail

// Runs `body` on the input seen as text, in libFuzzer's own buffer (exactly `size` bytes, so
// a read past its end is reported). A fatal stop inside `body` ends the input normally.
template <class Body>
int run_input(const std::uint8_t* data, std::size_t size, Body&& body) {
  static const bool installed = (set_fatal_handler(&detail::throw_stop), true);
  (void)installed;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    body(text);
  } catch (const FatalStop&) {
  }
  return 0;
}

// A matching for conditions and expressions to work on: <X0> to <X9> bound to numbers in
// every written form, words, an empty text and text with multi-byte characters; <X10> and up
// are unbound.
inline Matching sample_matching(Lexicon& lexicon) {
  constexpr std::string_view values[] = {"5",
                                         "-2.5",
                                         "hello",
                                         "NaN",
                                         "inf",
                                         "",
                                         "añb",
                                         "1e3",
                                         "human IS7 primate",
                                         "18446744073709551615"};
  Matching matching;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const std::string var = "<X" + std::to_string(i) + ">";
    matching.insert(lexicon.intern("var", var, true), lexicon.intern("v_name", values[i], true));
  }
  return matching;
}

}  // namespace corrax::fuzz
