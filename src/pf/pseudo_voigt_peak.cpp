#include "pf/pseudo_voigt_peak.h"

#include <array>
#include <cmath>

#include "pf/angle_widths.h"
#include "pf/shape_support.h"

namespace talvex {
namespace {

enum Parameter { kGaussian, kLorentzian, kSample, kDetector };

/// A quantity with its derivatives for the Gaussian and the Lorentzian width.
struct OfWidths {
  double value = 0;
  double byGaussian = 0;
  double byLorentzian = 0;
};

struct PseudoVoigtWork final : PreparedPeak::Work {
  OfWidths width;
  OfWidths mixing;
  PROFVAL profile;
};

/// The full width of the pseudo-Voigt that best matches the convolution of the two lines. It is
/// not a number above zero if the Lorentzian width is far below zero.
OfWidths combinedWidth(double gaussian, double lorentzian) {
  constexpr std::array kTerms = {1.0, 2.69269, 2.42843, 4.47163, 0.07842, 1.0};
  double fifthPower = kTerms[0];
  double byGaussian = 0;
  double byLorentzian = 0;
  double lorentzianPower = 1;
  for (int n = 1; n < countOf(kTerms); ++n) {
    byGaussian = byGaussian * gaussian + fifthPower;
    byLorentzian = byLorentzian * gaussian + n * kTerms[n] * lorentzianPower;
    lorentzianPower *= lorentzian;
    fifthPower = fifthPower * gaussian + kTerms[n] * lorentzianPower;
  }
  if (!(fifthPower > 0)) return {};
  const double width = std::pow(fifthPower, 0.2);
  const double byFifthPower = width / (5 * fifthPower);
  return {width, byFifthPower * byGaussian, byFifthPower * byLorentzian};
}

/// The Lorentzian fraction of that pseudo-Voigt.
OfWidths mixingOf(double lorentzian, const OfWidths& width) {
  constexpr double kLinear = 1.36603;
  constexpr double kQuadratic = -0.47719;
  constexpr double kCubic = 0.11116;
  const double ratio = lorentzian / width.value;
  const double slope = (kLinear + (2 * kQuadratic + 3 * kCubic * ratio) * ratio) / width.value;
  return {(kLinear + (kQuadratic + kCubic * ratio) * ratio) * ratio,
          -slope * ratio * width.byGaussian, slope * (1 - ratio * width.byLorentzian)};
}

/// Turns the square of the Gaussian width into the width.
void takeGaussianRoot(const PeakSetting& setting, const Peak& peak, PeakParameters& parameters) {
  const double squared = parameters.value[kGaussian];
  if (!(squared >= 0)) {
    stopRun("Gaussian FWHM is -ve! check your input file\n " +
            impossibleWidthText(setting, peak, "SIGX", "squared width", squared));
  }
  const double width = std::sqrt(squared);
  parameters.value[kGaussian] = width;
  for (double& derivative : parameters.byCoefficient[kGaussian]) {
    derivative = width > 0 ? derivative / (2 * width) : 0;
  }
  double& byPosition = parameters.byPosition[kGaussian];
  byPosition = width > 0 ? byPosition / (2 * width) : 0;
}

}  // namespace

PeakParameters FDCN04(const PeakSetting& setting, const Peak& peak) {
  const AngleTerms angle(peak);
  PeakParameters parameters;
  setCagliotiParameter(setting, kGaussian, angle, parameters);
  takeGaussianRoot(setting, peak, parameters);
  setLinearParameter(setting, kLorentzian, {angle.secant, angle.tangent}, parameters,
                     {angle.secantByPosition, angle.tangentByPosition});
  setLinearParameter(setting, kSample, {1}, parameters);
  setLinearParameter(setting, kDetector, {1}, parameters);
  exchangeOwnWidth(peak, kGaussianWidth, kGaussian, parameters);
  requireNotNegative(setting, peak, "SIGX", "width", parameters.value[kGaussian]);
  return parameters;
}

ShapeDeclaration PFCN04::declare() const {
  return {.parameters = {
              cagliotiDeclaration("SIGX"), {"GAMX", 2, {"X", "Y"}}, {"SOVL", 1}, {"DOVL", 1}}};
}

PeakParameters PFCN04::parameters(const PeakSetting& setting, const Peak& peak) const {
  return FDCN04(setting, peak);
}

Window PFCN04::window(const PeakSetting& setting, const Peak& peak) const {
  const PeakParameters widths = FDCN04(setting, peak);
  const Window around =
      windowAround(setting, peak, "SIGX",
                   setting.tolerance(kGaussian) * square(widths.computedWidth[kGaussianWidth]) +
                       square(setting.tolerance(kLorentzian) * widths.value[kLorentzian]));
  return withAxialTail(around, peak.centre.position,
                       {widths.value[kSample], widths.value[kDetector]});
}

namespace {

/// The width of the pseudo-Voigt that combines the two, which must be above 0.
OfWidths possibleWidth(const PeakSetting& setting, const Peak& peak,
                       const PeakParameters& parameters) {
  const auto& value = parameters.value;
  const OfWidths width = combinedWidth(value[kGaussian], value[kLorentzian]);
  if (!(width.value > 0 && std::isfinite(width.value))) {
    stopOnImpossibleWidth(setting, peak, "GAMX", "width", value[kLorentzian]);
  }
  return width;
}

}  // namespace

void PFCN04::requirePossible(const PeakSetting& setting, const Peak& peak, PreparedPeak&) const {
  possibleWidth(setting, peak, FDCN04(setting, peak));
}

void PFCN04::prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const {
  prepared.parameters = FDCN04(setting, peak);
  const auto& value = prepared.parameters.value;
  auto& work = prepared.workAs<PseudoVoigtWork>();
  work.width = possibleWidth(setting, peak, prepared.parameters);
  work.mixing = mixingOf(value[kLorentzian], work.width);
  work.profile.prepare(peak.centre.position, work.mixing.value, work.width.value,
                       {value[kSample], value[kDetector]}, rules_,
                       prepared.wanted[kSample] || prepared.wanted[kDetector]);
}

PeakValue PFCN04::evaluate(const PreparedPeak& prepared, double x) const {
  const auto& work = prepared.workAs<PseudoVoigtWork>();
  const PROFVAL::Value line = work.profile.at(x);
  return {line.value,
          line.byCentre,
          {line.byWidth * work.width.byGaussian + line.byMixing * work.mixing.byGaussian,
           line.byWidth * work.width.byLorentzian + line.byMixing * work.mixing.byLorentzian,
           line.bySample, line.byDetector}};
}

PairOverlap PFCN04::overlap(const PeakSetting& setting, const Peak& peak, double distance,
                            double strictLimit, double slackLimit) const {
  return overlapOfWidth(FDCN04(setting, peak).value[kGaussian], distance, strictLimit, slackLimit,
                        AtStrictLimit::kCoincide);
}

}  // namespace talvex
