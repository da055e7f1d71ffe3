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

TEST(ReflectionParameters, AWidthTakesItsWholeShiftAndStaysPositive) {
  EXPECT_EQ(shifted(family::kIntensity, -6).intensity.value, -2);
  EXPECT_EQ(shifted(family::kSecondWidth, 3).widths[1].value, 7);
  EXPECT_GT(shifted(family::kSecondWidth, -6).widths[1].value, 0);
  const struct {
    double by;
    double width;  // from 4
  } cases[] = {{0, 4}, {1e-4, 4.0001}, {-1e-4, 3.9999}, {3, 7}, {-2, 2}, {-2.0001, 1.9999}};
  for (const auto& each : cases) {
    for (const Real computed : {4.0F, 1.0F}) {
      const Refinable width = shifted(family::kFirstWidth, each.by, computed).widths[0];
      EXPECT_FLOAT_EQ(width.value, each.width) << each.by;
      EXPECT_EQ(width.esd, 0.5);
    }
  }
  // Below half of the old width, each step down keeps less of what is left, and never less than
  // a quarter of the old width, whatever the shift.
  double previous = 2;
  for (const double by : {-2.5, -3.0, -4.0, -8.0, -40.0, -1e9, -1e30}) {
    const double width = shifted(family::kFirstWidth, by).widths[0].value;
    EXPECT_GE(width, 1) << by;
    EXPECT_LE(width, previous) << by;
    previous = width;
  }
  EXPECT_LT(shifted(family::kFirstWidth, -8.0).widths[0].value, 1.01);
  // The bend meets the straight line with its slope.
  const double below = shifted(family::kFirstWidth, -2.001).widths[0].value;
  const double further = shifted(family::kFirstWidth, -2.002).widths[0].value;
  EXPECT_NEAR((below - further) / 0.001, 1, 2e-3);
  // Above twice the old width, in the same way: each step up adds less, and never more than four
  // times the old width, with the slope of the straight line where it bends.
  previous = 8;
  for (const double by : {4.5, 5.0, 8.0, 20.0, 400.0, 1e9, 1e30}) {
    const double width = shifted(family::kFirstWidth, by).widths[0].value;
    EXPECT_LE(width, 16) << by;
    EXPECT_GE(width, previous) << by;
    previous = width;
  }
  EXPECT_GT(shifted(family::kFirstWidth, 400.0).widths[0].value, 15.99);
  const double above = shifted(family::kFirstWidth, 4.001).widths[0].value;
  const double higher = shifted(family::kFirstWidth, 4.002).widths[0].value;
  EXPECT_NEAR((higher - above) / 0.001, 1, 2e-3);
  EXPECT_EQ(shifted(family::kFirstWidth, 0, 0).widths[0].value, 4);
}

TEST(ReflectionParameters, AWidthRefinesToTheLeastSquaresValue) {
  // A Gaussian of a known width, fitted by its own width with Gauss-Newton shifts from derivatives
  // by differences: the width must come to the true one and stay there, however far its computed
  // width lies. From far too wide a start the first shifts ask for a width below zero, and the
  // width must come back from where they leave it.
  constexpr double kTrue = 0.24;
  const auto peak = [](double sigma, double x) {
    return 1000 / sigma * std::exp(-0.5 * square(x / sigma));
  };
  for (const double start : {kTrue / std::sqrt(3), 8 * kTrue}) {
    Reflection reflection;
    reflection.computedWidths = {static_cast<Real>(start), 1};
    reflection.widths[0].value = reflection.computedWidths[0];
    double lastShiftOverEsd = 0;
    double mostWanted = 0;
    for (int cycle = 0; cycle < 30; ++cycle) {
      const double sigma = reflection.widths[0].value;
      double normal = 0;
      double right = 0;
      for (double x = -2; x <= 2; x += 0.01) {
        const double observed = peak(kTrue, x);
        const double derivative =
            (peak(sigma * (1 + 1e-6), x) - peak(sigma * (1 - 1e-6), x)) / (2e-6 * sigma);
        const double weight = 1 / observed;
        normal += weight * square(derivative);
        right += weight * derivative * (observed - peak(sigma, x));
      }
      ShiftControl shift{{family::kReflection, family::kFirstWidth, 1, 1, 1},
                         right / normal,
                         1 / std::sqrt(normal),
                         {}};
      lastShiftOverEsd = shift.shift / shift.esd;
      mostWanted = std::min(mostWanted, (sigma + shift.shift) / sigma);
      FAM4PR::shift(reflection, shift);
      EXPECT_GE(reflection.widths[0].value, sigma / 4);
    }
    EXPECT_NEAR(reflection.widths[0].value, kTrue, 1e-6) << start;
    EXPECT_LT(std::abs(lastShiftOverEsd), 0.01) << start;
    if (start > kTrue) {
      EXPECT_LT(mostWanted, 0) << "the start asks for no width below zero";
    }
  }
}

}  // namespace
}  // namespace talvex
