// The one way the engine reports an error: a fixed message on standard error and a failure
// exit. Malformed input and broken invariants end the process here; nothing catches them.
// Tests and fuzzers may install a handler that unwinds instead (it must not return). A
// program may install a context that says where it stands; it is written before the message,
// which stays as the engine gives it.
#pragma once

#include <string>
#include <string_view>

namespace corrax {

// Flushes standard output, writes the context (if one is installed), `message` and a line
// feed to standard error, and ends the process with EXIT_FAILURE. Never throws: when standard error
// refuses the message (full, closed) it is lost and the process ends all the same. With a handler
// installed, calls it instead; should it return, the process still ends.
[[noreturn]] void fatal(std::string_view message);

// Writes `message` and a line feed to standard error and ends the process with `status` at
// once: no handler, no flushing, no exit functions, nothing that allocates. For stops where
// those may fail: in a signal handler, or with memory gone.
[[noreturn]] void fatal_at_once(std::string_view message, int status);

// What `fatal` calls in place of exiting; nullptr restores the default. The handler is
// expected to throw. Returns the previous handler.
using FatalHandler = void (*)(std::string_view message);
FatalHandler set_fatal_handler(FatalHandler handler);

// What `fatal` writes in front of its message: the text the context returns, such as
// "prog: kb.txt:3:1: in the fact \"…\":\n". It is asked once, when the process stops; a
// stop inside it ends the process with that stop's own message, and a failure to build it
// leaves the context out. nullptr: no context. Returns the previous context.
using FatalContext = std::string (*)();
FatalContext set_fatal_context(FatalContext context);

}  // namespace corrax
