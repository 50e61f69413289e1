// Tests of failures: the message and kind they carry, and the kind a stage gives them.
#include "corrax/src/util/failure.h"

#include <gtest/gtest.h>

namespace corrax {
namespace {

TEST(Failure, CarriesItsMessageAndKind) {
  try {
    fail("no empty paths");
    FAIL() << "fail returned";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "no empty paths");
    EXPECT_STREQ(failure.what(), "no empty paths");
    EXPECT_EQ(failure.kind(), ErrorKind::internal);
  }
}

TEST(Failure, AStageNamesOnlyWhatNoStageNamedBefore) {
  const auto kind_of = [](auto&& body) {
    try {
      failing_as(ErrorKind::condition, body);
    } catch (const Failure& failure) {
      return failure.kind();
    }
    return ErrorKind::internal;
  };
  EXPECT_EQ(kind_of([] { fail("number segment"); }), ErrorKind::condition);
  EXPECT_EQ(kind_of([] { fail("nesting too deep", ErrorKind::nesting); }), ErrorKind::nesting);
  EXPECT_EQ(failing_as(ErrorKind::condition, [] { return 7; }), 7);
}

}  // namespace
}  // namespace corrax
