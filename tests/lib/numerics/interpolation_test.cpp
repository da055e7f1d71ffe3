/*
 * Checks interpolators against answers known in closed form. SPLINT takes the slopes that SPLINE
 * returns, with the same points, while TB02A and ALNINT need only the points. Outside them SPLINT
 * gives zero, but ALNINT extends its end segments.
 */
#include "lib/numerics/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/stop_message.h"

namespace talvex {
namespace {

TEST(SPLINE, ReproducesThePolynomialOfItsPoints) {
  const std::vector<Real> all = {-1, 0.5, 1, 3, 3.25, 6};
  for (int count = 2; count <= countOf(all); ++count) {
    const auto polynomial = [count](double x) {
      // A line for two points, a parabola for three, else a cubic. Its second derivative, 3x - 4,
      // is -7 at x = -1, so a spline with straightened ends would fail.
      return (((count > 3 ? 0.5 * x : 0) - (count > 2 ? 2 : 0)) * x + 3) * x + 1;
    };
    const std::span<const Real> x = std::span(all).first(count);
    std::vector<Real> y;
    for (const Real at : x) y.push_back(static_cast<Real>(polynomial(at)));
    const std::vector<double> slopes = SPLINE(x, y);
    for (int i = 0; i <= 10; ++i) {
      const double at = std::lerp(x.front(), x.back(), i / 10.0);
      EXPECT_NEAR(SPLINT(x, y, slopes, at), polynomial(at), 1e-11) << count;
      EXPECT_NEAR(TB02A(x, y, at), polynomial(at), 1e-11) << count;
    }
    // A point 1e-6 outside still counts as the end; one 0.001 outside does not.
    EXPECT_NEAR(SPLINT(x, y, slopes, -1 - 1e-6), y[0], 1e-4);
    EXPECT_EQ(SPLINT(x, y, slopes, -1.001), 0);
    EXPECT_EQ(SPLINT(x, y, slopes, x.back() + 0.001), 0);
  }
}

TEST(SPLINE, RefusesPointsOutOfOrder) {
  const std::vector<Real> x = {1, 2, 2, 3};
  // A repeated x is already out of order, and the message counts points from 1.
  EXPECT_EQ(stopMessage([&] { SPLINE(x, x); }), "\n  ERROR ** in SPLINE - X  3 out of order");
}

TEST(ALNINT, ContinuesItsEndSegments) {
  const std::vector<Real> x = {0, 1, 3};
  const std::vector<Real> y = {1, 3, 2};
  EXPECT_EQ(ALNINT(x, y, -1), -1);
  EXPECT_EQ(ALNINT(x, y, 1), 3);
  EXPECT_EQ(ALNINT(x, y, 2), 2.5);
  EXPECT_EQ(ALNINT(x, y, 5), 1);
}

}  // namespace
}  // namespace talvex
