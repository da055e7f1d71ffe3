#include "pf/axial_fourier_peak.h"

#include <algorithm>
#include <cmath>

#include "lib/numerics/fresnel_integrals.h"
#include "pf/shape_support.h"

namespace talvex {
namespace {

constexpr int SIGM = 0;
constexpr int GAMM = 1;
constexpr int HPSL = 2;
constexpr int HMSL = 3;

/// A ray that leaves the plane by a small angle u is counted u^2 times this many degrees too low.
/// Negative above 90 degrees, and 0 at 90, where the peak is symmetric.
double displacementFactor(double twoTheta) {
  return kDegreesPerRadian / (2 * std::tan(RADIAN(twoTheta)));
}

/// The transform for rays spread evenly up to one angle: the mean of exp(-i `phase` v^2) for v
/// from 0 to 1, `phase` being that of the steepest ray.
Complex evenSpread(double phase) {
  if (phase == 0) return 1;
  const double x = std::sqrt(2 * std::abs(phase) / kPi);
  const Complex mean = FRENEL(x) / x;
  return phase > 0 ? std::conj(mean) : mean;
}

/// The integral of `evenSpread` from 0 to `phase`, where its value is `spread`.
Complex integratedSpread(double phase, Complex spread) {
  return 2 * phase * spread + Complex(-std::sin(phase), 2 * square(std::sin(phase / 2)));
}

struct AxialFactor {
  Complex value;
  Complex byOuterPhase;
  Complex byInnerPhase;
};

/// The rays are spread evenly up to the angle HMSL, and thin out linearly to none at HPSL. The
/// transform of that trapezium is the mean of `evenSpread` between the phases of the two angles.
AxialFactor trapeziumSpread(double outerPhase, double innerPhase) {
  const double gap = outerPhase - innerPhase;
  if (std::abs(gap) < 1e-3) {
    // Here the differences below would cancel, and the middle of the interval is as good.
    const double phase = (outerPhase + innerPhase) / 2;
    const Complex spread = evenSpread(phase);
    const Complex slope = std::abs(phase) < 1e-7
                              ? Complex(0, -1.0 / 3)
                              : (Complex(std::cos(phase), -std::sin(phase)) - spread) / (2 * phase);
    return {spread, slope / 2.0, slope / 2.0};
  }
  const Complex outer = evenSpread(outerPhase);
  const Complex inner = evenSpread(innerPhase);
  const Complex mean =
      (integratedSpread(outerPhase, outer) - integratedSpread(innerPhase, inner)) / gap;
  return {mean, (outer - mean) / gap, (mean - inner) / gap};
}

}  // namespace

PeakParameters FDCN03(const PeakSetting& setting, const Peak& peak) {
  const double tangent = std::tan(RADIAN(peak.centre.position / 2));
  const double secant = std::sqrt(tangent * tangent + 1);
  const double tangentByPosition = RADIAN(0.5) * square(secant);
  PeakParameters result;

  // The Gaussian is narrowest at the focusing angle, whose tangent is the second coefficient.
  const double slope = setting.coefficient(SIGM, 0);
  const double fromFocus = tangent - setting.coefficient(SIGM, 1);
  const double narrowest = setting.coefficient(SIGM, 2);
  const double sigma = std::hypot(slope * fromFocus, narrowest);
  result.value[SIGM] = sigma;
  if (sigma > 0) {
    result.byCoefficient[SIGM] = {square(fromFocus) * slope / sigma,
                                  -square(slope) * fromFocus / sigma, narrowest / sigma};
    result.byPosition[SIGM] = square(slope) * fromFocus * tangentByPosition / sigma;
  }

  result.value[GAMM] =
      secant * setting.coefficient(GAMM, 0) + tangent * setting.coefficient(GAMM, 1);
  result.byCoefficient[GAMM] = {secant, tangent};
  result.byPosition[GAMM] =
      (tangent / secant * setting.coefficient(GAMM, 0) + setting.coefficient(GAMM, 1)) *
      tangentByPosition;
  // The axial tail acts through its heights squared times the displacement factor, so a move of
  // the peak does to it what this change of the heights would.
  const double logDisplacementByPosition =
      -2 * RADIAN(1) / std::sin(2 * RADIAN(peak.centre.position));
  for (const int height : {HPSL, HMSL}) {
    result.value[height] = setting.coefficient(height, 0);
    result.byCoefficient[height] = {1};
    result.byPosition[height] = result.value[height] * logDisplacementByPosition / 2;
  }
  exchangeOwnWidth(peak, kGaussianWidth, SIGM, result);
  exchangeOwnWidth(peak, kLorentzianWidth, GAMM, result);
  return result;
}

PeakSpectrum FCSUB3(const PeakValues& p, double twoTheta, double omega) {
  PeakSpectrum spectrum;
  const double rate = omega * displacementFactor(twoTheta);
  const AxialFactor axial = trapeziumSpread(rate * square(p[HPSL]), rate * square(p[HMSL]));
  spectrum.value = axial.value;
  spectrum.byParameter[HPSL] = 2 * rate * p[HPSL] * axial.byOuterPhase;
  spectrum.byParameter[HMSL] = 2 * rate * p[HMSL] * axial.byInnerPhase;
  spectrum.convolve(gaussianFactor(p[SIGM], omega), SIGM);
  spectrum.convolve(lorentzianFactor(p[GAMM], omega), GAMM);
  return spectrum;
}

ShapeDeclaration PFCN03::declare() const {
  return {.parameters = {{"SIGM", 3}, {"GAMM", 2}, {"HPSL", 1}, {"HMSL", 1}}, .ownWidths = 2};
}

PeakExtent PFCN03::extent(const PeakSetting& setting, const Peak& peak, const PeakValues& p) const {
  const double sigma = std::abs(p[SIGM]);
  const double gamma = std::abs(p[GAMM]);
  const double axial = square(p[HPSL]) * std::abs(displacementFactor(peak.centre.position));
  const double voigtReach = setting.tolerance(SIGM) * sigma + setting.tolerance(GAMM) * gamma;
  const double axialReach = setting.tolerance(HPSL) * axial;
  const double window = voigtReach / 2 + axialReach;
  return {.below = window,
          .above = window,
          .overlapWidth = 2.35 * sigma + 1.57 * gamma + axial,
          .gaussian = sigma,
          .lorentzian = gamma,
          .lorentzianReach = setting.tolerance(GAMM) * gamma / 2};
}

}  // namespace talvex
