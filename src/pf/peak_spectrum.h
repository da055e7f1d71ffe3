#pragma once

#include <array>
#include <cmath>

#include "lib/numerics/matrix.h"
#include "pf/peak_shape.h"

namespace talvex {

using PeakValues = std::array<double, kMaxPeakParameters>;

/// The transform of one broadening at one frequency, and its derivative with respect to its width.
/// The transform of p(t) is the integral of p(t) exp(+i omega t); it is real for a symmetric p.
template <class Number>
struct SpectralFactor {
  Number value;
  Number derivative;
};

inline SpectralFactor<double> gaussianFactor(double sigma, double omega) {
  const double value = std::exp(-0.5 * square(omega * sigma));
  return {value, -omega * omega * sigma * value};
}

/// `gamma` is the full width at half maximum.
inline SpectralFactor<double> lorentzianFactor(double gamma, double omega) {
  const double rate = -0.5 * std::abs(omega);
  const double value = std::exp(rate * gamma);
  return {value, rate * value};
}

/// Of exp(-t / tau) / tau for positive t.
inline SpectralFactor<Complex> decayFactor(double tau, double omega) {
  const double x = omega * tau;
  const double real = 1 / (1 + x * x);
  const double rate = omega * real * real;
  return {{real, x * real}, {-2 * x * rate, (1 - x * x) * rate}};
}

/// The transform of a peak at one frequency, with its derivatives. It starts as that of an
/// infinitely sharp line.
struct PeakSpectrum {
  Complex value = 1;
  std::array<Complex, kMaxPeakParameters> byParameter{};

  /// Convolves the peak with a broadening; the derivatives of `factor` are left to the caller.
  template <class Number>
  void multiply(Number factor) {
    value *= factor;
    for (Complex& derivative : byParameter) derivative *= factor;
  }

  /// Convolves the peak with a broadening whose width is `parameter`.
  template <class Number>
  void convolve(const SpectralFactor<Number>& factor, int parameter) {
    const Complex derivative = value * factor.derivative;
    multiply(factor.value);
    byParameter[parameter] = derivative;
  }
};

}  // namespace talvex
