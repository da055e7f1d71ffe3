#include <gtest/gtest.h>

#include <cmath>

#include "pr/model/corrections.h"
#include "support/derivative_check.h"

namespace talvex {
namespace {

// The zero point moves the angle at which the factor of each point is taken, so its derivative
// needs the slope of the factor's logarithm.
TEST(LorentzPolarisation, HasTheSlopeOfItsLogarithm) {
  MonochromatorParameters monochromator;
  for (const Real crystal : {0.0F, 26.6F, 90.0F}) {
    monochromator.twoTheta.value = crystal;
    const TTHMLX factor(monochromator);
    for (double angle : {5.0, 30.0, 89.0, 120.0, 170.0}) {
      SCOPED_TRACE(angle);
      const double slope = factor.at(angle).logSlope;
      EXPECT_TRUE(matchesDifferences(
          {slope}, angle, 1e-4, [&] { return std::vector{std::log(factor.at(angle).factor)}; },
          1e-6));
    }
  }
}

}  // namespace
}  // namespace talvex
