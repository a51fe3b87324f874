#include "platform/instance_socket.h"

#include <gtest/gtest.h>

namespace {

TEST(InstanceSocket, LaunchesCrossTheWireWhole) {
  std::vector<std::string> args{"plotvane", "", "two words", "a&b?c",
                                "plotvane://auth?code=x&state=y"};
  std::vector<std::string> got;
  std::string cwd;
  ASSERT_TRUE(platform::decode_launch(platform::encode_launch(args, "/home/u/some dir"), got, cwd));
  EXPECT_EQ(got, args);
  EXPECT_EQ(cwd, "/home/u/some dir");
}

TEST(InstanceSocket, UnterminatedLaunchesAreDropped) {
  std::vector<std::string> args;
  std::string cwd;
  EXPECT_FALSE(platform::decode_launch("", args, cwd));
  EXPECT_FALSE(platform::decode_launch(std::string("/\0plotvane", 10), args, cwd));
  EXPECT_TRUE(platform::decode_launch(std::string("/\0", 2), args, cwd));
  EXPECT_TRUE(args.empty());
}

}  // namespace
