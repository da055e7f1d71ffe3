#pragma once

#include <array>

#include "lib/numerics/matrix.h"
#include "lib/numerics/real.h"

namespace talvex {

/// exp(2 pi i `cycles`), good to 1e-14 for any phase that still has a fraction. It has no branches,
/// so a loop takes two phases at a time and is several times faster than with sin and cos.
inline Complex phaseFactor(double cycles) {
  // Adding this leaves no bits for a fraction, which rounds to a whole number.
  constexpr double kRounder = 0x1.8p52;
  const double quarterAngle = (cycles - (cycles + kRounder - kRounder)) * (kPi / 2);

  constexpr int kTerms = 8;
  static constexpr auto kInverseFactorials = [] {
    std::array<double, 2 * kTerms> inverses{1};
    for (int n = 1; n < 2 * kTerms; ++n) inverses[n] = inverses[n - 1] / n;
    return inverses;
  }();
  const double minusSquare = -square(quarterAngle);
  double cosine = kInverseFactorials[2 * kTerms - 2];
  double sineOverAngle = kInverseFactorials[2 * kTerms - 1];
  for (int n = kTerms - 2; n >= 0; --n) {
    cosine = cosine * minusSquare + kInverseFactorials[2 * n];
    sineOverAngle = sineOverAngle * minusSquare + kInverseFactorials[2 * n + 1];
  }
  const Complex quarter(cosine, sineOverAngle * quarterAngle);
  const Complex half = times(quarter, quarter);
  return times(half, half);
}

}  // namespace talvex
