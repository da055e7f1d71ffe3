/*
 * Builds the Fourier transform of each peak shape at one frequency, together with its derivative
 * by each parameter in use. Convolution in time is a product here, so a shape starts from its
 * decays and is multiplied by one factor per broadening. Each step must also scale the derivatives
 * set before it, which makes the order of assignments matter.
 */
#include "pf/time_of_flight_spectra.h"

#include <cmath>

namespace talvex {

using namespace flight;

namespace {

PeakSpectrum twoDecays(const PeakValues& p, double omega) {
  const auto fast = decayFactor(p[TAUF], omega);
  const auto slow = decayFactor(p[TAUS], omega);
  PeakSpectrum spectrum;
  spectrum.value = p[SWCH] * fast.value + (1 - p[SWCH]) * slow.value;
  // The shares add up to 1, so raising one lowers the other.
  spectrum.byParameter[SWCH] = fast.value - slow.value;
  spectrum.byParameter[TAUF] = p[SWCH] * fast.derivative;
  spectrum.byParameter[TAUS] = (1 - p[SWCH]) * slow.derivative;
  return spectrum;
}

void convolveWithVoigt(PeakSpectrum& spectrum, const PeakValues& p, int sigma, int gamma,
                       double omega) {
  spectrum.convolve(gaussianFactor(p[sigma], omega), sigma);
  spectrum.convolve(lorentzianFactor(p[gamma], omega), gamma);
}

/// Of the density 3 t^2 / length^3 between 0 and `length`.
SpectralFactor<Complex> rampFactor(double length, double omega) {
  const double x = omega * length;
  // A zero length also ends up here, giving value 1 and avoiding the division by length below.
  if (std::abs(x) < 0.5) {
    // The closed form cancels to nothing as x^3; its series has the terms 3 (ix)^n / n! (n + 3).
    SpectralFactor<Complex> sum{0, 0};
    Complex term = 3;
    // Below 0.5 the first term left out is about 1e-16, so 14 terms reach double precision.
    for (int n = 0; n < 14; ++n) {
      sum.value += term / (n + 3.0);
      // Differentiating lowers the power by one, which turns n + 3 into n + 4.
      sum.derivative += term / (n + 4.0);
      term *= Complex(0, x / (n + 1));
    }
    return {sum.value, Complex(0, omega) * sum.derivative};
  }
  const double a = 2 / (x * x);
  const Complex turn(std::cos(x), std::sin(x));
  const Complex value = 3.0 * (turn * Complex(a, (a - 1) / x) - Complex(0, a / x));
  // The derivative has two parts: the moving end of the ramp gives turn, the 1 / length^3 in front
  // gives -value.
  return {value, 3 / length * (turn - value)};
}

}  // namespace

PeakSpectrum decaysAndGaussian(const PeakValues& p, double omega) {
  PeakSpectrum spectrum = twoDecays(p, omega);
  spectrum.convolve(gaussianFactor(p[SIGM], omega), SIGM);
  return spectrum;
}

PeakSpectrum FTSUB2(const PeakValues& p, double omega) {
  PeakSpectrum spectrum = twoDecays(p, omega);
  convolveWithVoigt(spectrum, p, SIGM, GAMM, omega);
  return spectrum;
}

PeakSpectrum FTSUB3(const PeakValues& p, double omega) {
  PeakSpectrum spectrum = FTSUB2(p, omega);
  spectrum.convolve(rampFactor(p[CANI], omega), CANI);
  return spectrum;
}

PeakSpectrum FTSUB4(const PeakValues& p, double omega) {
  const auto slow = decayFactor(p[TAUS], omega);
  PeakSpectrum spectrum;
  // The undelayed share is a spike at time zero, whose transform is 1.
  spectrum.value = 1 - p[SWCH] + p[SWCH] * slow.value;
  spectrum.byParameter[SWCH] = slow.value - 1.0;
  spectrum.byParameter[TAUS] = p[SWCH] * slow.derivative;

  // The pulse t^POWR exp(-t / TAUF) transforms to the plain decay to the power POWR + 1.
  const Complex decay = decayFactor(p[TAUF], omega).value;
  // The decay has a positive real part, so its phase stays within 90 degrees and the logarithm
  // never jumps between branches.
  const Complex logarithm = std::log(decay);
  spectrum.multiply(std::exp((p[POWR] + 1) * logarithm));
  // Set after multiply(), because it is formed from the full product, but before the Voigt, which
  // still has to scale it.
  spectrum.byParameter[TAUF] = spectrum.value * Complex(0, (p[POWR] + 1) * omega) * decay;
  spectrum.byParameter[POWR] = spectrum.value * logarithm;

  convolveWithVoigt(spectrum, p, SIGM, GAMM, omega);
  return spectrum;
}

PeakSpectrum FTSUB5(const PeakValues& p, double omega) {
  PeakSpectrum spectrum = FTSUB2(p, omega);
  // Kept from before the mixing: the derivatives below are those of the mixing factor times the
  // unmixed spectrum.
  const Complex first = spectrum.value;
  const auto extra = gaussianFactor(p[ESIG], omega);
  const Complex shift(std::cos(omega * p[SHFT]), std::sin(omega * p[SHFT]));
  const Complex second = extra.value * shift;
  const double share = 1 - p[SIZE];
  // With SIZE 1 the factor is 1 and function 2 remains.
  spectrum.multiply(p[SIZE] + share * second);
  spectrum.byParameter[ESIG] = share * extra.derivative * shift * first;
  spectrum.byParameter[SHFT] = Complex(0, share * omega) * second * first;
  spectrum.byParameter[SIZE] = (1.0 - second) * first;
  return spectrum;
}

PeakSpectrum FTSUB8(const PeakValues& p, double omega) {
  PeakSpectrum spectrum = twoDecays(p, omega);
  convolveWithVoigt(spectrum, p, SIGM, GSTR, omega);
  // Two Lorentzians of widths 3 and 2 act as one of width 5, but separate factors keep a
  // derivative for each.
  spectrum.convolve(lorentzianFactor(p[GPSZ], omega), GPSZ);
  return spectrum;
}

PeakSpectrum FTSB12(const PeakValues& p, bool satellite, double omega) {
  PeakSpectrum spectrum = twoDecays(p, omega);
  convolveWithVoigt(spectrum, p, satellite ? MSIG : SIGM, satellite ? MGAM : GAMM, omega);
  return spectrum;
}

}  // namespace talvex
