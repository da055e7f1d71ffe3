/*
 * Computes the multiplying factors on a reflection's intensity for Lorentz and polarisation,
 * preferred orientation, extinction and absorption. Derivatives come as those of the logarithm, so
 * a product of factors needs only their sum. A correction that does not apply returns a default
 * result, factor 1 with zero derivatives, which callers can use like any other. Nothing is kept
 * between calls except the two monochromator terms in TTHMLX, fixed at construction, so a changed
 * monochromator angle needs a new object.
 */
#include "pr/model/corrections.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"
#include "lib/numerics/interpolation.h"

namespace talvex {
namespace {

/// (1 - exp(-2x)) / 2x, with x = a + b lambda.
ABCRPR::Result absorptionByFormula(const AbsorptionCorrection& absorption, double wavelength) {
  // The closed form is 0/0 at x = 0 and loses digits just above it, so small x takes the series 1
  // - x + 2x^2/3. At x = 0.001 the first term left out, x^3/3, is about 3e-10.
  constexpr double kSeriesLimit = 0.001;
  const double x = absorption.coefficients[0].value + absorption.coefficients[1].value * wavelength;
  if (x <= kSeriesLimit) {
    const double factor = 1 - (1 - 2 * x / 3) * x;
    const double byX = (4 * x / 3 - 1) / factor;
    // By the chain rule, x = a + b lambda changes by 1 for each unit of a and by lambda for each
    // unit of b.
    return {factor, {byX, byX * wavelength}};
  }
  const double transmitted = std::exp(-2 * x);
  const double factor = (1 - transmitted) / (2 * x);
  const double byX = (transmitted / factor - 1) / x;
  return {factor, {byX, byX * wavelength}};
}

ABCRPR::Result absorptionByTable(const AbsorptionCorrection& absorption, double argument,
                                 Terminal& terminal) {
  const std::string shown = field::F(argument, 10, 4);
  // Shown before the range checks, so that the argument is already on the terminal if the run
  // stops.
  terminal.line(shown);
  const std::vector<Real>& table = absorption.arguments;
  if (table.empty() || argument < table.front()) {
    stopRun("Not enough absorption corrections at start of table");
  }
  // Interpolation needs two entries, so a table of one stops the run even when the argument equals
  // it.
  if (table.size() == 1 || argument > table.back()) {
    stopRun("Not enough absorption corrections at end of table");
  }
  const double factor = ALNINT(table, absorption.factors, argument);
  terminal.line(shown + field::F(factor, 10, 4));
  const double slope = ALNINTSlope(table, absorption.factors, argument);
  return {factor, {}, factor != 0 ? slope / factor : 0};
}

}  // namespace

TTHMLX::TTHMLX(const MonochromatorParameters& monochromator)
    : cosSquared_(square(std::cos(RADIAN(monochromator.twoTheta.value)))),
      sinDouble_(std::sin(2 * RADIAN(monochromator.twoTheta.value))) {}

TTHMLX::Value TTHMLX::at(double twoTheta) const {
  // The divisors sin 2theta and sin theta vanish at the ends of this range; the negated test turns
  // away NaN as well.
  if (!(twoTheta > 0 && twoTheta < 180)) return {{0, 0}};
  const double theta = RADIAN(twoTheta) / 2;
  const double sinTheta = std::sin(theta);
  const double cosTheta = std::cos(theta);
  const double sinTwoTheta = 2 * sinTheta * cosTheta;
  const double cosTwoTheta = (cosTheta - sinTheta) * (cosTheta + sinTheta);
  const double polarisation = 1 + (1 - square(sinTwoTheta)) * cosSquared_;
  const double incident = 1 + cosSquared_;
  // ln of the polarisation over sin 2theta sin theta, differentiated by 2 theta
  const double logSlope = -2 * cosTwoTheta * sinTwoTheta * cosSquared_ / polarisation -
                          cosTwoTheta / sinTwoTheta - 0.5 * cosTheta / sinTheta;
  // With a monochromator angle of 0 and 2 theta = 90, this is 1 / (1 * 0.7071 * 2) = 0.7071. The
  // second value is by the monochromator's 2 theta, per degree.
  return {{polarisation / (sinTwoTheta * sinTheta * incident),
           kRadiansPerDegree * square(sinTwoTheta) * sinDouble_ / (polarisation * incident)},
          kRadiansPerDegree * logSlope};
}

Correction PREFOR::correction(const PreferredOrientation& texture, const Crystal& crystal,
                              const Vec3& h) {
  if (texture.type != 1) return {};
  const CellShape& metric = crystal.cell.reciprocal;
  const double lengthsSquared = SCLPRD(metric, h, h) * SCLPRD(metric, texture.axis, texture.axis);
  // A zero `h` or a zero axis has no direction, so no correction is made.
  if (!(lengthsSquared > 0)) return {};
  const double g = texture.coefficient.value;
  double sum = 0;
  double sumByG = 0;
  // Every equivalent arises from equally many operators, and h and -h give the same term, so the
  // mean over the kept operators is the mean over the equivalents.
  const int count = crystal.symmetry.keptCount();
  for (int op = 0; op < count; ++op) {
    const Vec3 equivalent = ROTSYM::reflection(crystal.symmetry, op, h);
    const double cosSquared = square(SCLPRD(metric, texture.axis, equivalent)) / lengthsSquared;
    // Rounding can take cosSquared just above 1 when the axis and the reflection are parallel.
    const double sinSquared = std::max(0.0, 1 - cosSquared);
    // At g = 1 every term is 1. At g = 2 a reflection along the axis gives 4^-1.5 = 0.125, and one
    // across it 0.5^-1.5 = 2.83.
    const double base = g * g * cosSquared + sinSquared / g;
    const double term = 1 / (base * std::sqrt(base));
    sum += term;
    sumByG -= 1.5 * term / base * (2 * g * cosSquared - sinSquared / (g * g));
  }
  // The count cancels in the derivative of the mean's logarithm.
  return {sum / count, sumByG / sum};
}

EXCRPR::Result EXCRPR::correction(const ExtinctionCorrection& extinction, SourceType source,
                                  double wavelength, double reciprocalVolume, double modulus) {
  const double blockSize = extinction.coefficient.value;
  if (blockSize == 0 || !isNeutron(source)) return {};
  const double a = 0.75 * wavelength * reciprocalVolume;
  const double x = a * modulus * blockSize;
  const double squared = 1 / (1 + x * x);
  // The factor is 1 / sqrt(1 + x^2). At x = 1 it is 0.7071, and its logarithm falls by 0.5 /
  // blockSize for each unit of block size.
  return {{std::sqrt(squared), -a * modulus * squared * x}, -a * blockSize * squared * x};
}

ABCRPR::Result ABCRPR::correction(const AbsorptionCorrection& absorption, SourceType source,
                                  const PeakCentre& centre, Terminal& terminal) {
  using Type = AbsorptionCorrection::Type;
  if (absorption.type == Type::kNone) return {};
  // `relativeByArgument` stays 0 here; the slope by wavelength is b times the first of
  // `relativeDerivatives`.
  if (absorption.type == Type::kFormula) return absorptionByFormula(absorption, centre.wavelength);
  const double argument = source == SourceType::kTimeOfFlight ? centre.wavelength : centre.position;
  return absorptionByTable(absorption, argument, terminal);
}

}  // namespace talvex
