#pragma once

#include <optional>

namespace talvex {

/// What a number has beyond its whole part, as a fraction.
struct SimpleFraction {
  int numerator = 0;  ///< has the sign of the number
  int denominator = 1;
};

/// The simplest fraction within 0.0001 of the fractional part of `x`, if there is one.
std::optional<SimpleFraction> NUMDEN(double x, int largestDenominator);

}  // namespace talvex
