#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "lib/numerics/vector3.h"

namespace talvex {

/// The cosine that goes with a sine, or the reverse. `value` is clipped to [-1, 1]; one that is
/// well outside stops the run, naming `caller`.
double SINCOS(double& value, std::string_view caller);

/// Arc cosine in radians, forgiving a cosine a little beyond 1.
double ARCCOS(double cosine);

/// `x` moved by whole periods into the interval between the two ends.
double RANGE(double x, double includedEnd, double excludedEnd);

/// Divides whole numbers by their largest common factor and returns it (0 for a zero vector).
int FCTOR(Vec3& wholeNumbers);

/// True when the bit of value `bit` is set in `number`.
bool BINDIG(int number, int bit);

struct Parity {
  bool even = false;
  int half = 0;  ///< rounded down
};

/// Whether `number` is even, and its half.
Parity PARITY(int number);

struct Fraction {
  double fraction = 0;
  double whole = 0;  ///< what was taken away
  int sign = 0;      ///< of `whole`
};

/// Splits off the fractional part. It lies in [0, 1), except that a negative whole number gives 1.
Fraction FRACT(double x);

/// Each component reduced to its fractional part in [0, 1), as a translation is.
Vec3 FRAC3(const Vec3& v);

/// Is `x` within `tolerance` of a whole number?
inline bool isWhole(double x, double tolerance) { return std::abs(x - std::rint(x)) <= tolerance; }

inline bool isWhole(const Vec3& v, double tolerance) {
  return isWhole(v[0], tolerance) && isWhole(v[1], tolerance) && isWhole(v[2], tolerance);
}

/// The whole part of `x`, saturating at the ends of `int` (0 for a NaN).
int truncated(double x);

/// The nearest whole number, halves away from zero, saturating like `truncated`.
int rounded(double x);

/// e^-x for x from 0 to 700, within a few units of the last place, for the inner loops of peak
/// shapes, where a call to the library costs more than the rest of the work: e^-x = 2^-n e^-r with
/// r = x - n ln 2 at most ln(2)/2, whose series is summed to the 13th power.
inline double negativeExponential(double x) {
  constexpr double kLog2E = 1.4426950408889634;
  // ln 2 in two parts, the first with enough trailing zeros that n times it is exact.
  constexpr double kLn2High = 6.93147180369123816490e-01;
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  constexpr double kRounder = 6755399441055744.0;  // 1.5 2^52: adding it rounds to a whole number
  const double n = (x * kLog2E + kRounder) - kRounder;
  const double r = (n * kLn2High - x) + n * kLn2Low;  // minus the remainder
  double series = 1.0 / 6227020800;                   // 1/13!
  for (const double inverseFactorial :
       {1.0 / 479001600, 1.0 / 39916800, 1.0 / 3628800, 1.0 / 362880, 1.0 / 40320, 1.0 / 5040,
        1.0 / 720, 1.0 / 120, 1.0 / 24, 1.0 / 6, 0.5, 1.0, 1.0}) {
    series = series * r + inverseFactorial;
  }
  const auto exponent = static_cast<std::uint64_t>(1023 - static_cast<std::int64_t>(n));
  return series * std::bit_cast<double>(exponent << 52);
}

}  // namespace talvex
