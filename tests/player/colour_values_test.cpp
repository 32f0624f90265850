// The preview's colour values for slider positions, against the conversion
// chain's values for what the Effects tab stores at the same positions.
#include <gtest/gtest.h>

#include <cmath>

#include "player/colour_map.h"
#include "player/effects.h"

namespace cm = orv::colour_map;
using namespace orv::player;

TEST(PreviewColourValues, SliderPositionsGiveTheConversionChainsValues) {
  struct Case { int contrast; double contrast_value; int saturation; double saturation_value; int gamma;
                double gamma_value; } cases[] = {
      {0, 1.0, 0, 1.0, 0, 1.0},  // never moved
      {1, 0.02, 3, 0.02, 1, std::pow(10.0, -0.98)},
      {25, 0.5, 75, 0.5, 25, std::pow(10.0, -0.5)},
      {50, 1.0, 150, 1.0, 50, 1.0},  // neutral, exactly
      {75, 1.5, 225, 1.5, 75, std::pow(10.0, 0.5)},
      {100, 2.0, 300, 2.0, 100, 10.0},
      {130, 2.0, 400, 2.0, 130, 10.0},  // held at the end of the travel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contrast);
    EXPECT_DOUBLE_EQ(contrast_gain(c.contrast), c.contrast_value);
    EXPECT_DOUBLE_EQ(saturation_factor(c.saturation), c.saturation_value);
    EXPECT_DOUBLE_EQ(gamma_value(c.gamma), c.gamma_value);
    if (c.contrast > 100) continue;
    // What the Effects tab stores for the conversion: n / 100, s / 100, g / 10.
    EXPECT_EQ(contrast_gain(c.contrast), cm::contrast_value(c.contrast / 100.0));
    EXPECT_EQ(saturation_factor(c.saturation), cm::saturation_value(c.saturation / 100.0));
    EXPECT_EQ(gamma_value(c.gamma), cm::gamma_value(c.gamma / 10.0));
  }
  EXPECT_EQ(contrast_gain(50), 1.0);
  EXPECT_EQ(saturation_factor(150.0), 1.0);
  EXPECT_EQ(gamma_value(50), 1.0);
}

TEST(PreviewColourValues, RiseOverTheWholeTravel) {
  for (int n = 2; n <= 100; ++n) {
    EXPECT_GT(contrast_gain(n), contrast_gain(n - 1)) << n;
    EXPECT_GT(gamma_value(n), gamma_value(n - 1)) << n;
  }
  for (int s = 2; s <= 300; ++s) EXPECT_GT(saturation_factor(s), saturation_factor(s - 1)) << s;
}
