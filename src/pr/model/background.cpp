/*
 * Gives the background at one abscissa, either interpolated from fixed levels or as a sum of
 * refinable values, each times a term that depends on x. The fixed types leave the derivatives
 * alone. The others add to them, so the caller has to clear `byVariable` beforehand and size it
 * for the highest variable number.
 */
#include "pr/model/background.h"

#include <algorithm>
#include <cmath>

#include "lib/numerics/interpolation.h"

namespace talvex {
namespace {

/// One value's share of the background, `term` being also the derivative with respect to it.
double share(const Refinable& value, double term, std::span<double> byVariable) {
  // A value of 3 with a term of 0.25 returns 0.75 and adds 0.25 to its variable's slot. An
  // unrefined value counts in the sum only.
  if (value.refined()) byVariable[value.variable] += term;
  return value.value * term;
}

double powerSeries(const std::vector<Refinable>& coefficients, double u,
                   std::span<double> byVariable) {
  double sum = 0;
  double power = 1;
  for (const Refinable& coefficient : coefficients) {
    sum += share(coefficient, power, byVariable);
    power *= u;
  }
  return sum;
}

/// A series whose terms start with 1 and `second`, and go on as f(n) = 2 t f(n-1) - f(n-2).
double chebyshevSeries(const std::vector<Refinable>& coefficients, double t, double second,
                       std::span<double> byVariable) {
  double sum = 0;
  double term = 1;
  double next = second;
  for (const Refinable& coefficient : coefficients) {
    sum += share(coefficient, term, byVariable);
    // Needs the old `term`, so it comes before the two are moved on. With t = 0.5, a `second` of
    // 0.5 gives the terms 1, 0.5, -0.5, -1, and a `second` of 1 gives 1, 1, 0, -1.
    const double following = 2 * t * next - term;
    term = next;
    next = following;
  }
  return sum;
}

/// Straight lines through the refinable values, and level beyond both ends.
double refinedLines(const BackgroundModel& background, double x, std::span<double> byVariable) {
  const std::vector<Real>& at = background.abscissae;
  const std::vector<Refinable>& values = background.values;
  const auto above = std::upper_bound(at.begin(), at.end(), x) - at.begin();
  if (above == 0) return share(values.front(), 1, byVariable);
  if (above == countOf(at)) return share(values.back(), 1, byVariable);
  const double low = at[above - 1];
  // The upper abscissa lies strictly above x and the lower one does not, so the divisor is
  // positive. Between 10 and 20, x = 12.5 gives 0.25: three quarters of the lower value and one
  // quarter of the upper.
  const double fraction = (x - low) / (at[above] - low);
  return share(values[above - 1], 1 - fraction, byVariable) +
         share(values[above], fraction, byVariable);
}

double series(const BackgroundModel& background, const Instrument& instrument, double x,
              std::span<double> byVariable) {
  using Type = BackgroundModel::Type;
  const double minimum = instrument.minimum;
  // Runs from 0 to 1 over the instrument's range, which must not be empty. From 10 to 110, x = 35
  // gives u = 0.25, hence t = -0.5 for Chebyshev and 0 for cosines.
  const double u = (x - minimum) / (instrument.maximum - minimum);
  if (background.type == Type::kPolynomial) return powerSeries(background.values, u, byVariable);
  // cos(n phi) is the Chebyshev polynomial of the first kind of cos(phi).
  const double t = background.type == Type::kCosineSeries ? std::cos(kTwoPi * u) : 2 * u - 1;
  const double second = background.type == Type::kChebyshevSecondKind ? 2 * t : t;
  return chebyshevSeries(background.values, t, second, byVariable);
}

}  // namespace

double BACKPR::value(const BackgroundModel& background, const Instrument& instrument, double x,
                     std::span<double> byVariable) {
  using Type = BackgroundModel::Type;
  switch (background.type) {
    case Type::kNone:
      return 0;
    case Type::kSpline:
      return SPLINT(background.abscissae, background.fixedLevels, background.slopes, x);
    case Type::kFixedLines:
      // A single level has no second point to draw a line to, and holds for any x.
      if (background.fixedLevels.size() == 1) return background.fixedLevels.front();
      return ALNINT(background.abscissae, background.fixedLevels, x);
    case Type::kRefinedLines:
      return refinedLines(background, x, byVariable);
    default:
      return series(background, instrument, x, byVariable);
  }
}

}  // namespace talvex
