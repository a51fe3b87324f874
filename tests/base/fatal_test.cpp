#include <gtest/gtest.h>

#include "base/fatal.h"

namespace {

TEST(FatalDeathTest, WritesMessageAndDescriptionThenExits101) {
  EXPECT_EXIT(base::fatal("fixed address", "not a URL"), testing::ExitedWithCode(101),
              "^fixed address: not a URL\n$");
}

}  // namespace
