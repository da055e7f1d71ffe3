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
  // Below half of the old width, each step down keeps less of what is left.
  double previous = 2;
  for (const double by : {-2.5, -3.0, -4.0, -8.0, -1e9}) {
    const double width = shifted(family::kFirstWidth, by).widths[0].value;
    EXPECT_GT(width, 0) << by;
    EXPECT_LT(width, previous) << by;
    previous = width;
  }
  EXPECT_EQ(shifted(family::kFirstWidth, 0, 0).widths[0].value, 4);
}

TEST(ReflectionParameters, AWidthRefinesToTheLeastSquaresValue) {
  // A Gaussian whose variance is three times that which the peak coefficients give, fitted by its
  // own width with Gauss-Newton shifts from derivatives by differences: the width must come to the
  // true one and stay there, however far its computed width lies.
  constexpr double kTrue = 0.24;
  const auto peak = [](double sigma, double x) {
    return 1000 / sigma * std::exp(-0.5 * square(x / sigma));
  };
  Reflection reflection;
  reflection.computedWidths = {static_cast<Real>(kTrue / std::sqrt(3)), 1};
  reflection.widths[0].value = reflection.computedWidths[0];
  double lastShiftOverEsd = 0;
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
    FAM4PR::shift(reflection, shift);
  }
  EXPECT_NEAR(reflection.widths[0].value, kTrue, 1e-6);
  EXPECT_LT(std::abs(lastShiftOverEsd), 0.01);
}

}  // namespace
}  // namespace talvex
