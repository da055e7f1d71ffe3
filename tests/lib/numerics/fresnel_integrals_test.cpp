/*
 * Checks FRENEL against numerical integration of exp(i pi t^2 / 2) from 0 to x, and against its
 * limits far from zero.
 */
#include "lib/numerics/fresnel_integrals.h"

#include <gtest/gtest.h>

#include "lib/numerics/real.h"

namespace talvex {
namespace {

Complex bySimpsonsRule(double x) {
  constexpr int kIntervals = 40000;
  Complex sum = 0;
  for (int i = 0; i <= kIntervals; ++i) {
    // The weights run 1, 4, 2, 4 ... 4, 1, which requires an even number of intervals.
    const double weight = i == 0 || i == kIntervals ? 1 : 2 + 2 * (i % 2);
    sum += std::polar(weight, kPi / 2 * square(x * i / kIntervals));
  }
  return sum * x / (3.0 * kIntervals);
}

TEST(FresnelIntegrals, AgreeWithQuadratureOnBothSidesOfZero) {
  for (const double x : {0.0, 1e-6, 0.4, 1.0, 1.999, 2.0, 2.6, 4.3, 7.0, -0.7, -3.1}) {
    EXPECT_LT(std::abs(FRENEL(x) - bySimpsonsRule(x)), 1e-12) << x;
  }
}

TEST(FresnelIntegrals, SpiralInToAHalf) {
  EXPECT_NEAR(std::abs(FRENEL(1e4) - Complex(0.5, 0.5)), 1 / (kPi * 1e4), 1e-14);
  EXPECT_EQ(FRENEL(-1e200), Complex(-0.5, -0.5));
}

}  // namespace
}  // namespace talvex
