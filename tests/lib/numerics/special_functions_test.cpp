/*
 * Checks special functions, a Fourier transform and a quadrature rule against slow direct sums,
 * the standard library or exact integrals. Derivatives are compared with central differences of
 * the function's own values. Each tolerance allows for the error of the reference as well as that
 * of the code under test.
 */
#include "lib/numerics/special_functions.h"

#include <gtest/gtest.h>

#include "lib/numerics/fourier_transform.h"
#include "lib/numerics/gauss_legendre.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

TEST(ERFNC, FollowsTheLibrary) {
  for (int i = -60; i <= 60; ++i) EXPECT_NEAR(ERFNC(i / 10.0), std::erfc(i / 10.0), 3e-7);
  // The true value is about 5e-176, so the function must cut off to an exact zero.
  EXPECT_EQ(ERFNC(20), 0);
}

TEST(WERF, EqualsItsIntegralOnBothSidesOfTheSeriesBoundary) {
  // w(z) is the integral of exp(-t^2) i / (pi (z - t)) over all t.
  constexpr double kStep = 0.01;
  for (const double x : {-22.4, -3.0, 0.0, 0.7, 5.3, 5.4, 9.0, 15.0}) {
    // The sum is accurate only while y is several steps wide: at 0.05 its error is near exp(-2 pi
    // * 5), about 2e-14. The pairs 5.3 and 5.4, and 4.2 and 4.3, lie close together to catch a
    // jump between methods.
    for (const double y : {0.05, 1.0, 4.2, 4.3, 12.0}) {
      Complex sum;
      for (int i = -700; i <= 700; ++i) {
        sum += std::exp(-square(i * kStep)) * Complex(0, kStep / kPi) / Complex(x - i * kStep, y);
      }
      EXPECT_LT(std::abs(WERF(x, y) - sum), 1e-9) << x << " " << y;
    }
  }
  // On the real axis the integrand has a pole, so known values replace the sum: the real part
  // there is exp(-x^2).
  EXPECT_EQ(WERF(0, 0), Complex(1, 0));
  EXPECT_EQ(WERF(6, 0).real(), std::exp(-36));
}

TEST(VOIGT, IsTheConvolutionOfItsGaussianAndLorentzianWithTheirDerivatives) {
  const auto convolution = [](double x, double sigma, double gamma) {
    const double step = sigma / 200;
    double sum = 0;
    for (int i = -3000; i <= 3000; ++i) {
      const double t = i * step;
      // Sigma is a standard deviation but gamma a full width, hence gamma / 2. The constant
      // factors wait until the return.
      sum += std::exp(-square(t / sigma) / 2) * (gamma / 2) / (square(x - t) + square(gamma / 2));
    }
    return sum * step / (sigma * std::sqrt(kTwoPi) * kPi);
  };
  constexpr double kH = 1e-6;
  for (const auto& [sigma, gamma] : {std::pair{0.3, 0.2}, {0.05, 0.4}, {0.2, 2.0}}) {
    for (const double x : {0.0, 0.25, -1.0, 3.0}) {
      const VoigtValue v = VOIGT(x, sigma, gamma);
      EXPECT_NEAR(v.value, convolution(x, sigma, gamma), 2e-6 * v.value + 1e-12) << x;
      const auto value = [](double a, double s, double g) { return VOIGT(a, s, g).value; };
      // Moving one argument by kH either way leaves an error of order kH squared, besides
      // rounding.
      EXPECT_NEAR(v.byX, (value(x + kH, sigma, gamma) - value(x - kH, sigma, gamma)) / (2 * kH),
                  1e-6);
      EXPECT_NEAR(v.bySigma, (value(x, sigma + kH, gamma) - value(x, sigma - kH, gamma)) / (2 * kH),
                  1e-5);
      EXPECT_NEAR(v.byGamma, (value(x, sigma, gamma + kH) - value(x, sigma, gamma - kH)) / (2 * kH),
                  1e-5);
    }
  }
  // With a vanishing Lorentzian width it is the Gaussian of unit area.
  for (const double gamma : {0.0, 1e-9}) {
    EXPECT_NEAR(VOIGT(1.5, 1, gamma).value, std::exp(-1.125) / std::sqrt(kTwoPi), 1e-10);
  }
}

TEST(FT01A, EqualsTheDirectSum) {
  for (const int length : {4, 8, 64}) {
    std::vector<Complex> values(length);
    for (int j = 0; j < length; ++j) values[j] = {std::sin(j * j), std::cos(3 * j + 1)};
    std::vector<Complex> scaled = values;
    const FT01A transform(length);
    // Works in place, so values stays available for the direct sum. This direction divides by the
    // length and uses a negative exponent; unscaled() reverses the sign without a factor, so the
    // pair restores the input.
    transform.scaled(scaled);
    std::vector<Complex> restored = scaled;
    transform.unscaled(restored);
    for (int m = 0; m < length; ++m) {
      Complex sum;
      for (int j = 0; j < length; ++j) {
        sum += values[j] * std::polar(1.0 / length, -kTwoPi * j * m / length);
      }
      EXPECT_LT(std::abs(scaled[m] - sum), 1e-13);
      EXPECT_LT(std::abs(restored[m] - values[m]), 1e-13);
    }
  }
  // 131072 is a power of two, but too long.
  for (const int length : {-4, 2, 6, 131072}) EXPECT_FALSE(FT01A::allows(length));
}

TEST(GaussLegendre, IntegratesPolynomialsExactly) {
  for (const int points : {6, 60, 1000}) {
    const std::vector<QuadratureNode> rule = gaussLegendreHalfRule(points);
    // The half rule integrates from 0 to 1, where x^p gives 1 / (p + 1). It owes its exactness to
    // symmetry, so only even powers qualify, and 2 * points - 2 is the highest even one within the
    // full rule's degree of 2 * points - 1.
    for (const int power : {0, 4, 2 * points - 2}) {
      double sum = 0;
      for (const QuadratureNode& node : rule) sum += node.weight * std::pow(node.abscissa, power);
      EXPECT_NEAR(sum * (power + 1), 1, 1e-9) << points;
    }
  }
}

}  // namespace
}  // namespace talvex
