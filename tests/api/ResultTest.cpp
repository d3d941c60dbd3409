#include "qev/Result.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qev/DevicePath.hpp"

namespace qev {
namespace {

// The error type of a tool's results; two template arguments, so written
// through these names inside the death-test macros.
struct ToolError {
  int Code = 0;
  std::string Message;
};
using IntResult = Result<int, ToolError>;
using Done = Result<void, ToolError>;

TEST(Result, HoldsAValueOrAnError) {
  const Result<std::string> value(std::string("PciRoot(0x0)"));
  ASSERT_TRUE(value.Ok());
  EXPECT_EQ(value.Value(), "PciRoot(0x0)");
  EXPECT_EQ(Result<std::string>(std::string("x")).Value(), "x");

  const Result<int, ToolError> failed(ToolError{3, "bad"});
  ASSERT_FALSE(failed.Ok());
  EXPECT_FALSE(static_cast<bool>(failed));
  EXPECT_EQ(failed.Error().Code, 3);

  const Result<void, ToolError> done;
  EXPECT_TRUE(done.Ok());
  const Result<void, ToolError> refused(ToolError{4, "refused"});
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Error().Message, "refused");
}

// Reading what a result does not hold stops the program with what was asked
// and, for a missing value, the error's message.
TEST(ResultDeathTest, MissingValueOrErrorAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Result<Bytes> failed = ParsePath("Pcie(0)");
  ASSERT_FALSE(failed.Ok());
  EXPECT_DEATH((void)failed.Value(),
               "Value\\(\\) called on an error result: unknown node name \"Pcie\" at character 1");
  EXPECT_DEATH((void)Result<Bytes>(ParsePath("Pcie(0)")).Value(), "unknown node name");
  EXPECT_DEATH((void)IntResult(ToolError{1, "no image"}).Value(), "error result: no image");
  EXPECT_DEATH((void)IntResult(7).Error(), "Error\\(\\) called on a result that holds a value");
  EXPECT_DEATH((void)Done().Error(), "holds a value");
}

} // namespace
} // namespace qev
