#include <gtest/gtest.h>

#include "platform/windows/zoom.h"

namespace {

TEST(ZoomSteps, BrowserStepsBetweenHalfAndThreeTimes) {
  struct Case {
    double from;
    int steps;
    double to;
  };
  const Case cases[] = {
      {1.0, 1, 1.1},
      {1.0, 3, 1.5},
      {1.0, -1, 0.9},
      {1.0, -5, 0.5},
      {1.1, -1, 1.0},
      {0.67, 1, 0.75},
      {0.5, -1, 0.5},
      {3.0, 1, 3.0},
      {2.5, 4, 3.0},
      {0.5, -9, 0.5},
      {1.0, 0, 1.0},
      // A level between steps (set by another hand) goes to the nearer step that way.
      {1.05, 1, 1.1},
      {1.05, -1, 1.0},
      {0.2, 1, 0.5},
      {4.0, -1, 3.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(platform::zoom_step(c.from, c.steps), c.to) << c.from << " by " << c.steps;
  }
}

}  // namespace
