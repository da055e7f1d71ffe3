#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/numerics/vector3.h"

namespace talvex {

/// Three letters with their whole coefficients: "-h+2k".
std::string linearForm(const Vec3& coefficients, std::string_view letters);

/// What a number has beyond its whole part, as a fraction.
struct SimpleFraction {
  int numerator = 0;  ///< has the sign of the number
  int denominator = 1;
};

/// The simplest fraction within 0.0001 of the fractional part of `x`, if there is one.
std::optional<SimpleFraction> NUMDEN(double x, int largestDenominator);

}  // namespace talvex
