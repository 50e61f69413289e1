// Raising a failure, out of line so that the places that fail stay small.
#include "corrax/src/util/failure.h"

namespace corrax {

void fail(std::string_view message, ErrorKind kind) { throw Failure(std::string(message), kind); }

}  // namespace corrax
