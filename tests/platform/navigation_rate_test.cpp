// The count of the main frame's address moves: bursts and a steady pace as
// a single-page application makes them pass; a pace past the bound, however
// it starts, is caught within the second it passes it.
#include "platform/web/navigation_rate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using platform::AddressMoves;
using platform::MaxAddressMovesPerSecond;
using namespace std::chrono_literals;

// Moves `count` times, `gap` apart from `start`: the move that was too many
// (0 for none).
int first_too_many(AddressMoves& moves, AddressMoves::Clock::time_point start, int count,
                   std::chrono::microseconds gap) {
  for (int i = 1; i <= count; ++i)
    if (moves.too_many(start + (i - 1) * gap)) return i;
  return 0;
}

TEST(AddressMoves, OnlyAPacePastTheBoundIsTooMany) {
  const auto t0 = AddressMoves::Clock::time_point{} + 1000h;
  struct Case {
    const char* what;
    int count;
    std::chrono::microseconds gap;
    int too_many;
  };
  const Case cases[] = {
      {"a burst up to the bound", MaxAddressMovesPerSecond, 0us, 0},
      {"a burst past it", MaxAddressMovesPerSecond + 1, 0us, MaxAddressMovesPerSecond + 1},
      {"each frame of a long drag", 60 * 60, 16667us, 0},
      {"the bound's pace for a minute", MaxAddressMovesPerSecond * 60,
       std::chrono::microseconds(1'000'000 / MaxAddressMovesPerSecond), 0},
      {"a flood", 100'000, 5us, MaxAddressMovesPerSecond + 1},
  };
  for (const auto& c : cases) {
    AddressMoves moves;
    EXPECT_EQ(first_too_many(moves, t0, c.count, c.gap), c.too_many) << c.what;
  }
  // A burst each second, up to the bound each time.
  AddressMoves moves;
  for (int second = 0; second < 5; ++second)
    EXPECT_EQ(first_too_many(moves, t0 + second * 1s, MaxAddressMovesPerSecond, 0us), 0) << second;
}

}  // namespace
