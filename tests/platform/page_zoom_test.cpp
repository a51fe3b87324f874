#include "platform/web/page_zoom.h"

#include <gtest/gtest.h>

namespace {

TEST(PageZoom, StepsGoFromLevelToLevelAndStopAtEitherEnd) {
  struct Case {
    double level;
    int steps;
    double zoomed;
  };
  static const Case cases[] = {
      {1.0, 1, 1.1},
      {1.0, -1, 0.9},
      {1.0, 2, 1.25},
      {1.0, 0, 1.0},
      {2.5, 1, 3.0},
      {3.0, 1, 3.0},
      {0.5, -1, 0.3},
      {0.3, -1, 0.3},
      {2.0, 5, 3.0},
      {0.67, -9, 0.3},
      // Off the steps (a level the engine or a page set): to the next one.
      {1.05, 1, 1.1},
      {1.05, -1, 1.0},
      {0.2, 1, 0.3},
      {0.2, -1, 0.2},
      {4.0, -1, 3.0},
      {4.0, 1, 4.0},
      // The engine's rounding of a step is still that step.
      {1.1000001, 1, 1.25},
      {1.0999999, -1, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(platform::zoomed(c.level, c.steps), c.zoomed) << c.level << " by " << c.steps;
}

}  // namespace
