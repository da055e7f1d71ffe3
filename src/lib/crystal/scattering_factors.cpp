/*
 * Evaluates scattering factors and their slopes with respect to s^2. factorCurve and
 * factorCurveSlope choose by the form of the factor between a sum of exponentials and
 * interpolation in a table, and FORMFA adds the multiplier and the anomalous terms to the curve.
 * The two switches must stay in step, since one is the derivative of the other.
 */
#include "lib/crystal/scattering_factors.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "lib/cards/lists.h"
#include "lib/io/fields.h"
#include "lib/numerics/interpolation.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// The sum of a exp(-b s^2) over the pairs (a, b), and a last, unpaired coefficient.
double seriesValue(std::span<const Real> coefficients, double s) {
  constexpr double kLargestExponent = 174;
  const int count = countOf(coefficients);
  // Nine coefficients are four pairs and a constant. An empty list gives 0.
  double sum = count % 2 == 1 ? coefficients.back() : 0;
  for (int i = 0; i + 1 < count; i += 2) {
    const double exponent = coefficients[i + 1] * s * s;
    // Beyond the limit a term is left out as zero; exp(-174) is already about 3e-76.
    if (exponent <= kLargestExponent) sum += coefficients[i] * std::exp(-exponent);
  }
  return sum;
}

/// Its derivative with respect to s^2.
double seriesSlope(std::span<const Real> coefficients, double s) {
  constexpr double kLargestExponent = 174;
  double sum = 0;
  for (int i = 0; i + 1 < countOf(coefficients); i += 2) {
    const double exponent = coefficients[i + 1] * s * s;
    if (exponent <= kLargestExponent)
      sum -= coefficients[i] * coefficients[i + 1] * std::exp(-exponent);
  }
  // The unpaired constant has no slope and does not enter.
  return sum;
}

/// The polynomial through the five points around the one nearest to `s`, or its derivative with
/// respect to s.
template <bool kSlope = false>
double tableValue(const ScatteringFactor& factor, int label, double s) {
  constexpr int kPointsUsed = 5;
  const std::span<const Real> f = factor.values;
  const std::span<const Real> at(factor.abscissae.data(), f.size());
  // The range is tested in the precision of the table, so an s that exceeds the last abscissa only
  // by rounding still counts as inside. Written as a negation, the test also rejects a NaN.
  const auto stored = static_cast<Real>(s);
  if (f.empty() || !(stored >= at.front() && stored <= at.back())) {
    stopRun(" sin theta/lamda =" + field::F(s, 6, 3) +
            " outside range of table for form factor number" + field::I(label + 1, 3));
  }
  int nearest = 0;
  // Stops at the first point that is farther away than the one before, which finds the nearest
  // only if the abscissae ascend. Of two equally near points the later wins.
  while (nearest + 1 < countOf(at) && std::abs(s - at[nearest + 1]) <= std::abs(s - at[nearest])) {
    ++nearest;
  }
  const int used = std::min(kPointsUsed, countOf(at));
  // Near an end the window is moved inwards, not shortened: with ten points and the last one
  // nearest, 9 - 2 = 7 becomes 5, for points 5 to 9. A table of fewer than five points is used
  // whole.
  const int first = std::clamp(nearest - kPointsUsed / 2, 0, countOf(at) - used);
  if constexpr (kSlope) return TB02ASlope(at.subspan(first, used), f.subspan(first, used), s);
  return TB02A(at.subspan(first, used), f.subspan(first, used), s);
}

}  // namespace

std::optional<int> ISCAT(const FormFactorTables& factors, std::string_view label) {
  return NCFIND(label, factors.labels);
}

int noteLabel(FormFactorTables& factors, const std::string& label) {
  return LMATCH(label, factors.labels, kMaxScatteringFactors);
}

double factorCurve(const FormFactorTables& factors, int source, int label, double s) {
  const ScatteringFactor& factor = factors.bySource[source][label];
  switch (factor.form) {
    case ScatteringFactor::Form::kSeries:
      return seriesValue(factor.values, s);
    case ScatteringFactor::Form::kSeriesTimesSSquared:
      return seriesValue(factor.values, s) * s * s;
    case ScatteringFactor::Form::kTable:
      return tableValue(factor, label, s);
    default:
      // A scattering length does not depend on s; its value is in the multiplier, which FORMFA
      // applies.
      return 1;
  }
}

double factorCurveSlope(const FormFactorTables& factors, int source, int label, double s) {
  const ScatteringFactor& factor = factors.bySource[source][label];
  switch (factor.form) {
    case ScatteringFactor::Form::kSeries:
      return seriesSlope(factor.values, s);
    case ScatteringFactor::Form::kSeriesTimesSSquared:
      // The product rule for series times s^2, with s^2 as the variable.
      return seriesSlope(factor.values, s) * s * s + seriesValue(factor.values, s);
    case ScatteringFactor::Form::kTable:
      // tableValue gives the slope with respect to s, and d(s^2) = 2s ds. At s = 0 that would
      // divide by zero, so the slope is set to 0 there.
      return s > 0 ? tableValue<true>(factor, label, s) / (2 * s) : 0;
    default:
      return 0;
  }
}

Complex FORMFA(const FormFactorTables& factors, int source, int label, double s) {
  return factors.bySource[source][label].valueFor(factorCurve(factors, source, label, s));
}

}  // namespace talvex
