// The Shell's lifetimes: lazy expiry on both clocks, expire_stale and reset.
#include "signin/shell.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace signin {
namespace {

using namespace std::chrono_literals;
using testing::TestClocksAndRandom;

PendingSignIn pending_at(const TestClocksAndRandom& t) {
  return {"state", "verifier", "browser", t.steady, t.wall};
}

TEST(IsExpired, BothClocksAndTheWallClockSetBack) {
  struct Case {
    std::chrono::nanoseconds steady_later;
    std::chrono::nanoseconds wall_later;
    bool expired;
  };
  static const Case cases[] = {
      {0ns, 0ns, false},        {600s, 600s, false},  // exactly the lifetime is still valid
      {600s + 1ns, 600s, true},                       // one nanosecond more on the monotonic clock
      {600s, 600s + 1ns, true},                       // or on the wall clock
      {1s, 601s, true},                               // wall clock set forward
      {1s, -1ns, true},                               // wall clock set back
      {1s, -1s, true},          {0ns, 599s, false},
  };
  const TestClocksAndRandom start;
  const PendingSignIn pending = pending_at(start);
  for (const auto& c : cases) {
    EXPECT_EQ(is_expired(pending, start.steady + c.steady_later, start.wall + c.wall_later),
              c.expired)
        << c.steady_later.count() << "ns / " << c.wall_later.count() << "ns";
  }
}

TEST(Shell, StartsEmpty) {
  const Shell shell;
  EXPECT_FALSE(shell.pending);
  EXPECT_FALSE(shell.expected_finish);
  EXPECT_FALSE(shell.last_start);
  EXPECT_FALSE(shell.on_waiting_page);
}

class ShellStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<TestClocksAndRandom> clocks_and_random = std::make_shared<TestClocksAndRandom>();
  Shell shell{testing::clocks_and_random_for(clocks_and_random)};

  void fill() {
    shell.pending.emplace(pending_at(*clocks_and_random));
    shell.expected_finish = "https://example.test/finish";
    shell.last_start = clocks_and_random->steady;
    shell.on_waiting_page = true;
  }
};

TEST_F(ShellStateTest, ExpireStaleRemovesOnlyAnExpiredSignIn) {
  fill();
  clocks_and_random->advance(600s);
  expire_stale(shell);
  EXPECT_TRUE(shell.pending);

  clocks_and_random->wall -= 601s;  // now one second before the start on the wall clock
  expire_stale(shell);
  EXPECT_FALSE(shell.pending);
  EXPECT_TRUE(shell.expected_finish);
  EXPECT_TRUE(shell.last_start);
  EXPECT_TRUE(shell.on_waiting_page);
}

TEST_F(ShellStateTest, ResetKeepsTheWaitingPageFlag) {
  fill();
  reset(shell);
  EXPECT_FALSE(shell.pending);
  EXPECT_FALSE(shell.expected_finish);
  EXPECT_FALSE(shell.last_start);
  EXPECT_TRUE(shell.on_waiting_page);
}

}  // namespace
}  // namespace signin
