#pragma once

#include <cmath>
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

}  // namespace talvex
