/*
 * Checks the conversion of a rectangle measured from the bottom-left corner into a box measured
 * from the top-left, in fractions of the image. A table fixes exact results, and a sweep then puts
 * infinities and NaN in every coordinate.
 */
#include "text_recognition/text_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quistra::testing {
namespace {

struct BoxCase {
  CGRect rect;
  TextBox box;
};

TEST(MakeTextBox, FlipsToATopLeftOriginAndClamps) {
  // The top is 1 - y - height, so the first row gives 1 - 0.2 - 0.05 = 0.75. Width is cut at the
  // right edge, but an x of -0.05 moves to 0 and leaves the width at 0.3.
  const BoxCase cases[] = {
      {{0.1, 0.2, 0.3, 0.05}, {0.1, 0.75, 0.3, 0.05}},
      {{0.9, 0.5, 0.2, 0.1}, {0.9, 0.4, 0.09999999999999998, 0.1}},
      {{-0.05, 0.5, 0.3, 0.1}, {0, 0.4, 0.3, 0.1}},
      {{0.2, 0.95, 0.3, 0.1}, {0.2, 0, 0.3, 0.1}},
      {{0.2, -0.5, 0.3, 0.2}, {0.2, 1, 0.3, 0.2}},
      {{1.2, 0.5, 0.3, 0.1}, {1, 0.4, 0, 0.1}},
      {{0.25, 0.5, 0.5, 1.5}, {0.25, 0, 0.5, 1}},
      // The size as a magnitude, for a rectangle stored flipped.
      {{0.1, 0.2, -0.3, -0.05}, {0.1, 0.75, 0.3, 0.05}},
      // Zero sizes are kept.
      {{0.5, 0.5, 0, 0}, {0.5, 0.5, 0, 0}},
      // Reaching below the image keeps the height: y + height exceeds 1.
      {{0.125, -0.25, 0.25, 0.5}, {0.125, 0.75, 0.25, 0.5}},
  };
  for (const BoxCase& c : cases) {
    const TextBox box = makeTextBox(c.rect);
    // Exact, bit for bit.
    EXPECT_EQ(box.x, c.box.x);
    EXPECT_EQ(box.y, c.box.y);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_EQ(box.height, c.box.height);
  }
}

TEST(MakeTextBox, IsAlwaysFiniteAndInsideItsBounds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {-inf, -2, -0.5, 0, 0.3, 1, 2, inf, nan};
  for (double x : values)
    for (double y : values)
      for (double w : values)
        for (double h : values) {
          const TextBox box = makeTextBox({x, y, w, h});
          // Comparisons with NaN are false, so these range checks also catch a NaN result. Only
          // the width is bounded by the box's position; the height may reach below the image.
          EXPECT_TRUE(box.x >= 0 && box.x <= 1);
          EXPECT_TRUE(box.y >= 0 && box.y <= 1);
          EXPECT_TRUE(box.height >= 0 && box.height <= 1);
          EXPECT_TRUE(box.width >= 0 && box.width <= 1 - box.x);
        }
}

}  // namespace
}  // namespace quistra::testing
