// The fatal stop: the message written, output flushed, the process ended (or the handler run).
#include "corrax/src/util/fatal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace corrax {
namespace {
FatalHandler current_handler = nullptr;
FatalContext current_context = nullptr;

// Writes all of `bytes` to `fd`, or as much as the descriptor takes: a full or closed standard
// error loses the message but never keeps the process from ending.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}
// The context's text; empty when there is none or it cannot be built. Asked once: a stop
// while it is built does not ask it again.
std::string context_text() {
  const FatalContext context = std::exchange(current_context, nullptr);
  if (context == nullptr) return {};
  try {
    return context();
  } catch (...) {
    return {};
  }
}
}  // namespace

void fatal(std::string_view message) {
  if (current_handler != nullptr) current_handler(message);
  std::fflush(stdout);
  // written without formatting, so that nothing on the way out allocates or throws
  std::fflush(stderr);
  write_all(STDERR_FILENO, context_text());
  write_all(STDERR_FILENO, message);
  write_all(STDERR_FILENO, "\n");
  std::exit(EXIT_FAILURE);
}

void fatal_at_once(std::string_view message, int status) {
  write_all(STDERR_FILENO, message);
  write_all(STDERR_FILENO, "\n");
  _exit(status);
}

FatalContext set_fatal_context(FatalContext context) {
  return std::exchange(current_context, context);
}

FatalHandler set_fatal_handler(FatalHandler handler) {
  FatalHandler previous = current_handler;
  current_handler = handler;
  return previous;
}

}  // namespace corrax
