#pragma once

#include <cstddef>
#include <iterator>
#include <limits>
#include <numbers>

namespace talvex {

/// The type of stored parameters and observations. Whatever is worked out from them is double.
using Real = float;

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2 * kPi;
inline constexpr double kRadiansPerDegree = kPi / 180;
inline constexpr double kDegreesPerRadian = 180 / kPi;
inline constexpr double kLn2 = std::numbers::ln2;
/// Full width at half maximum of a Gaussian, in standard deviations: sqrt(8 ln 2).
inline constexpr double kFwhmPerSigma = 2.3548200450309493;
/// Magnetic scattering length of one Bohr magneton, in 1e-12 cm.
inline constexpr double kMagneticScatteringLength = 0.2695;

/// Degrees to radians.
constexpr double RADIAN(double degrees) { return degrees * kRadiansPerDegree; }

/// Radians to degrees.
constexpr double DEGREE(double radians) { return radians * kDegreesPerRadian; }

constexpr double square(double x) { return x * x; }

/// Is `x` finite, and small enough to be stored?
constexpr bool fitsReal(double x) {
  return x >= std::numeric_limits<Real>::lowest() && x <= std::numeric_limits<Real>::max();
}

/// True when `addend` is too small to change `base`.
constexpr bool TESTOV(double base, double addend) { return base + addend == base; }

/// The size of a container as the `int` that all counts and indices here are.
template <class Container>
constexpr int countOf(const Container& container) {
  return static_cast<int>(std::size(container));
}

inline constexpr int kNotRefined = -1;

/// A value that the least squares may shift.
struct Refinable {
  Real value = 0;
  int variable = kNotRefined;  ///< index among the least-squares variables
  Real esd = 0;                ///< from the latest cycle that shifted it

  bool refined() const { return variable != kNotRefined; }
};

/// A run of consecutive least-squares variables.
struct VariableRange {
  int first = 0;
  int count = 0;
};

}  // namespace talvex
