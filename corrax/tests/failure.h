// What the tests of failing input share: the message of the failure that a call raises.
#pragma once

#include <string>

#include "corrax/src/util/failure.h"

namespace corrax {

// The message of the Failure that `call()` raises, followed by a line feed as a program prints
// it; "(no failure)" when it returns.
template <class Call>
std::string failure_of(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.message() + "\n";
  }
  return "(no failure)";
}

}  // namespace corrax
