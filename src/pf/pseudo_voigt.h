#pragma once

#include <cmath>

#include "lib/numerics/real.h"

/// Symmetric lines of unit area, given by their full width at half maximum, at an `offset` from
/// their centre.
namespace talvex {

struct LineValue {
  double value = 0;
  double byCentre = 0;
  double byWidth = 0;
  double byMixing = 0;
};

/// The Gaussian; exactly 0 where it has fallen below exp(-40).
inline LineValue GAUSS(double offset, double width) {
  constexpr double kHeight = 0.9394372786996513;  // 2 sqrt(ln 2 / pi)
  const double inverseWidth = 1 / width;
  const double steepness = 4 * kLn2 * square(inverseWidth);
  const double exponent = steepness * square(offset);
  if (exponent > 40) return {};
  const double value = kHeight * inverseWidth * std::exp(-exponent);
  return {value, 2 * steepness * offset * value, (2 * exponent - 1) * inverseWidth * value};
}

/// The Lorentzian.
inline LineValue LORENTZ(double offset, double width) {
  const double inverse = 1 / (square(width) + 4 * square(offset));
  const double valuePerWidth = 2 / kPi * inverse;
  const double value = valuePerWidth * width;
  return {value, 8 * offset * inverse * value, valuePerWidth - 2 * width * inverse * value};
}

/// The pseudo-Voigt, of which the fraction `mixing` is Lorentzian.
inline LineValue PSVOIGT(double offset, double mixing, double width) {
  const LineValue gaussian = GAUSS(offset, width);
  const LineValue lorentzian = LORENTZ(offset, width);
  return {mixing * lorentzian.value + (1 - mixing) * gaussian.value,
          mixing * lorentzian.byCentre + (1 - mixing) * gaussian.byCentre,
          mixing * lorentzian.byWidth + (1 - mixing) * gaussian.byWidth,
          lorentzian.value - gaussian.value};
}

}  // namespace talvex
