/*
 * Checks, in a child process, the text base::fatal() writes to stderr and its exit status.
 */
#include "base/fatal.h"

#include <gtest/gtest.h>

namespace {

TEST(FatalDeathTest, WritesMessageAndDescriptionThenExits101) {
  EXPECT_EXIT(base::fatal("fixed address", "not a URL"), testing::ExitedWithCode(101),
              "^fixed address: not a URL\n$");
}

}  // namespace
