/*
 * Compares phaseFactor, whose argument counts whole cycles, with the unit complex number at that
 * angle.
 */
#include "lib/numerics/phase_factor.h"

#include <gtest/gtest.h>

namespace talvex {
namespace {

TEST(PhaseFactor, AgreesWithSineAndCosineInEveryQuadrant) {
  // Multiples of 1/128 stay exact even when added to 1e9.
  for (double cycles = -1; cycles <= 1; cycles += 1.0 / 128) {
    for (const double whole : {0.0, -37.0, 1e9}) {
      EXPECT_LT(std::abs(phaseFactor(whole + cycles) - std::polar(1.0, kTwoPi * cycles)), 1e-14)
          << whole << " + " << cycles;
    }
  }
}

}  // namespace
}  // namespace talvex
