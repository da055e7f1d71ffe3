#include "lib/numerics/fresnel_integrals.h"

#include <cmath>

#include "lib/numerics/real.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

/// Beyond this the alternating power series loses digits.
constexpr double kSeriesLimit = 2;
/// Beyond this the integrals equal their limits to the last digit.
constexpr double kAsymptoticLimit = 1e16;

Complex powerSeries(double x) {
  const double phase = kPi / 2 * x * x;
  Complex term = 1;
  Complex sum = 1;
  for (int n = 1; std::norm(term) > 1e-34; ++n) {
    term *= Complex(0, phase / n);
    sum += term / (2.0 * n + 1);
  }
  return x * sum;
}

/// The integral from a positive `x` to infinity, by the continued fraction of the complementary
/// error function.
Complex tail(double x) {
  const double phase = kPi / 2 * x * x;
  Complex inverse = 0;
  for (int n = 6 + truncated(120 / (x * x)); n >= 0; --n) {
    const Complex level = Complex(4 * n + 1, -2 * phase) - (2.0 * n + 1) * (2 * n + 2) * inverse;
    inverse = std::conj(level) / std::norm(level);
  }
  return std::polar(x, phase) * inverse;
}

}  // namespace

Complex FRENEL(double x) {
  const double size = std::abs(x);
  if (!(size >= kSeriesLimit)) return powerSeries(x);
  Complex integral(0.5, 0.5);
  if (size < kAsymptoticLimit) integral -= tail(size);
  return x < 0 ? -integral : integral;
}

}  // namespace talvex
