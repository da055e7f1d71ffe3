#include "lib/numerics/special_functions.h"

#include <array>
#include <cmath>
#include <numbers>

#include "lib/numerics/real.h"

namespace talvex {
namespace {

using std::numbers::inv_sqrtpi;

/// Gautschi's series serves inside this rectangle, his continued fraction alone outside it.
constexpr double kSeriesWidth = 5.33;
constexpr double kSeriesHeight = 4.29;

/// One level of the continued fraction for w(x + iy), given the level below it.
Complex fractionLevel(double x, double y, int level, const Complex& below) {
  const double real = y + (level + 1) * below.real();
  const double imaginary = x - (level + 1) * below.imag();
  const double scale = 0.5 / (square(real) + square(imaginary));
  return {scale * real, scale * imaginary};
}

/// sqrt(pi)/2 times w(x + iy), far from the origin. The further out, the fewer levels give ten
/// digits, and most points of a peak lie far out.
Complex continuedFraction(double x, double y) {
  const double squaredDistance = square(x) + square(y);
  const int deepest = squaredDistance > 500 ? 3 : squaredDistance > 80 ? 5 : 8;
  Complex fraction;
  for (int level = deepest; level >= 0; --level) fraction = fractionLevel(x, y, level, fraction);
  return fraction;
}

/// The same near the origin: a Taylor series about a point higher up, where the continued fraction
/// converges well and gives the ratios of successive derivatives.
Complex taylorSeries(double x, double y) {
  const double nearness = (1 - y / kSeriesHeight) * std::sqrt(1 - square(x) / 28.41);
  const double lift = 1.6 * nearness;
  const int terms = 6 + static_cast<int>(23 * nearness);
  Complex ratio;
  Complex sum;
  for (int level = 9 + static_cast<int>(21 * nearness); level >= 0; --level) {
    ratio = fractionLevel(x, y + lift, level, ratio);
    if (level <= terms) sum = times(ratio, 1.0 + 2 * lift * sum);
  }
  return sum;
}

}  // namespace

double ERFNC(double x) {
  constexpr std::array kCoefficients = {0.0000430638, 0.0002765672, 0.0001520143, 0.0092705272,
                                        0.0422820123, 0.0705230784, 1.0};
  double polynomial = kCoefficients[0];
  for (int i = 1; i < countOf(kCoefficients); ++i) {
    polynomial = polynomial * std::abs(x) + kCoefficients[i];
  }
  const double tail = polynomial >= 10 ? 0 : 1 / square(square(square(square(polynomial))));
  return x < 0 ? 2 - tail : tail;
}

Complex WERF(double x, double y) {
  const double across = std::abs(x);
  const double up = std::abs(y);
  const bool near = across < kSeriesWidth && up < kSeriesHeight;
  const Complex w =
      2 * inv_sqrtpi * (near ? taylorSeries(across, up) : continuedFraction(across, up));
  return {up == 0 ? std::exp(-square(x)) : w.real(), x < 0 ? -w.imag() : w.imag()};
}

VoigtValue VOIGT(double x, double sigma, double gamma) {
  const double scale = 1 / (std::numbers::sqrt2 * sigma);
  const double height = scale * inv_sqrtpi;
  const Complex z(scale * x, scale * gamma / 2);
  const Complex w = WERF(z.real(), z.imag());
  const Complex slope = Complex(0, 2 * inv_sqrtpi) - 2.0 * times(z, w);  // dw/dz
  return {.value = height * w.real(),
          .byX = height * scale * slope.real(),
          .bySigma = -(times(z, slope).real() + w.real()) * height / sigma,
          .byGamma = -height * scale * slope.imag() / 2};
}

}  // namespace talvex
