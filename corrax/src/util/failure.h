// How the engine reports an error: it throws a `Failure` carrying the message, word for word
// the text a program prints when it stops on that error (for example "fact pairset"). Malformed
// input and broken invariants raise it wherever they are found; it unwinds to the caller of
// the engine, which decides what to do. Nothing in the engine ends the process or writes the
// message anywhere; what an operation changed before it failed is said where the operation is
// declared.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "corrax/include/corrax/corrax.h"

namespace corrax {

class Failure : public std::exception {
 public:
  Failure(std::string message, ErrorKind kind) : message_(std::move(message)), kind_(kind) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  // What failed: the stage that raised it says so, or the one it passed through first.
  ErrorKind kind() const { return kind_; }
  void set_kind(ErrorKind kind) { kind_ = kind; }

 private:
  std::string message_;
  ErrorKind kind_;
};

// Throws a Failure with `message` and `kind`.
[[noreturn]] void fail(std::string_view message, ErrorKind kind = ErrorKind::internal);

// Runs `body`; a Failure that leaves it with no kind but `internal` leaves it as `kind`.
template <class Body>
decltype(auto) failing_as(ErrorKind kind, Body&& body) {
  try {
    return body();
  } catch (Failure& failure) {
    if (failure.kind() == ErrorKind::internal) failure.set_kind(kind);
    throw;
  }
}

}  // namespace corrax
