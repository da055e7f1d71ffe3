#include "pr/extraction/reflection_parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvex {
namespace {

Reflection shifted(int genus, double by, Real computedWidth = 4) {
  Reflection reflection;
  reflection.intensity.value = reflection.widths[0].value = reflection.widths[1].value = 4;
  reflection.computedWidths = {computedWidth, 1};
  ShiftControl shift{{family::kReflection, genus, 1, 1, 1}, by, 0.5, {}};
  FAM4PR::shift(reflection, shift);
  return reflection;
}

TEST(ReflectionParameters, OnlyTheFirstWidthIsShiftedThroughTheMap) {
  EXPECT_EQ(shifted(family::kIntensity, -6).intensity.value, -2);
  EXPECT_EQ(shifted(family::kSecondWidth, 3).widths[1].value, 7);
  for (const double by : {0.0, 4.0, -2.0, -9.0}) {
    const double a = 0.2 * by / 4;
    const Refinable width = shifted(family::kFirstWidth, by).widths[0];
    EXPECT_NEAR(width.value / (0.8 * std::log(1 + 148.41316 * std::pow(a + std::hypot(a, 1), 25))),
                1, 1e-6);
    EXPECT_EQ(width.esd, 0.5);
  }
}

TEST(ReflectionParameters, TheFirstWidthStaysPositive) {
  EXPECT_GT(shifted(family::kFirstWidth, -1e9).widths[0].value, 0);
  EXPECT_NEAR(shifted(family::kFirstWidth, 0, 0).widths[0].value, 4, 0.01);
}

}  // namespace
}  // namespace talvex
