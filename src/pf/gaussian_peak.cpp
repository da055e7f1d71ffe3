/*
 * Serves a Gaussian peak whose only parameter is its variance. FDCN01 computes it with its
 * derivatives, and the window, preparation and overlap all take it through the checks in
 * PFCN01::parameters. Evaluation reads just the line and position stored by prepare, which must
 * therefore run first for each peak.
 */
#include "pf/gaussian_peak.h"

#include "pf/angle_widths.h"
#include "pf/shape_support.h"

namespace talvex {
namespace {

constexpr int kVariance = 0;

struct GaussianWork final : PreparedPeak::Work {
  double position = 0;
  GaussianLine line;
};

}  // namespace

PeakParameters FDCN01(const PeakSetting& setting, const Peak& peak) {
  PeakParameters parameters;
  setCagliotiParameter(setting, kVariance, AngleTerms(peak), parameters);
  // Comes second because it adjusts the variance and derivatives that the Caglioti step has just
  // filled in.
  exchangeOwnWidth(peak, kGaussianWidth, kVariance, parameters);
  return parameters;
}

ShapeDeclaration PFCN01::declare() const { return {.parameters = {cagliotiDeclaration("SIGM")}}; }

PeakParameters PFCN01::parameters(const PeakSetting& setting, const Peak& peak) const {
  const PeakParameters parameters = FDCN01(setting, peak);
  const double variance = parameters.value[kVariance];
  if (variance < 0) stopOnNegativeVariance(setting, peak, kVariance, "SIGM", variance);
  // Zero has to be stopped as well, since GaussianLine divides by the variance.
  requirePositive(setting, peak, "SIGM", "variance", variance);
  return parameters;
}

Window PFCN01::window(const PeakSetting& setting, const Peak& peak) const {
  // The tolerance multiplies the variance, not the standard deviation: 20 with a variance of 0.04
  // gives 0.8 degrees, four standard deviations of 0.2.
  return windowAround(setting, peak, "SIGM",
                      setting.tolerance(kVariance) * parameters(setting, peak).value[kVariance]);
}

void PFCN01::prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const {
  prepared.parameters = parameters(setting, peak);
  auto& work = prepared.workAs<GaussianWork>();
  work.position = peak.centre.position;
  work.line = GaussianLine(prepared.parameters.value[kVariance]);
}

PeakValue PFCN01::evaluate(const PreparedPeak& prepared, double x) const {
  const auto& work = prepared.workAs<GaussianWork>();
  // The stored line is centred on zero, so x is first made relative to the peak.
  return work.line.at(x - work.position);
}

PairOverlap PFCN01::overlap(const PeakSetting& setting, const Peak& peak, double distance,
                            double strictLimit, double slackLimit) const {
  // The limits count in variances, not in standard deviations.
  return overlapOfWidth(parameters(setting, peak).value[kVariance], distance, strictLimit,
                        slackLimit, AtStrictLimit::kCoincide);
}

}  // namespace talvex
