// What every fuzz target shares. A failure is the engine's defined answer to bad input: it
// unwinds back to the entry point, and only crashes, sanitizer reports, hangs and leaks are
// findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/util/failure.h"

namespace corrax::fuzz {

// Runs `body` on the input seen as text, in libFuzzer's own buffer (exactly `size` bytes, so
// a read past its end is reported). A failure inside `body` ends the input normally; one
// without a message is a finding of its own.
template <class Body>
int run_input(const std::uint8_t* data, std::size_t size, Body&& body) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    body(text);
  } catch (const Failure& failure) {
    if (failure.message().empty()) __builtin_trap();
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
