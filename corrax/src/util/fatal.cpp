#include "corrax/src/util/fatal.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>

namespace corrax {
namespace {
FatalHandler current_handler = nullptr;
}  // namespace

void fatal(std::string_view message) {
  if (current_handler != nullptr) current_handler(message);
  std::fflush(stdout);
  fmt::print(stderr, "{}\n", message);
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

FatalHandler set_fatal_handler(FatalHandler handler) {
  FatalHandler previous = current_handler;
  current_handler = handler;
  return previous;
}

}  // namespace corrax
