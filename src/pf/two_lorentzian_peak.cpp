#include "pf/two_lorentzian_peak.h"

#include <algorithm>

#include "pf/angle_widths.h"
#include "pf/shape_support.h"

namespace talvex {
namespace {

enum Parameter { kFirstWidth, kSecondWidth, kSample, kDetector, kFirstShare };

constexpr double kPureLorentzian = 1;

struct TwoLorentzianWork final : PreparedPeak::Work {
  double position = 0;
  PROFVAL first;
  PROFVAL second;
};

}  // namespace

ShapeDeclaration PFCN05::declare() const {
  return {.parameters = {{"GAM1", 2}, {"GAM2", 2}, {"SOVL", 1}, {"DOVL", 1}, {"MULT", 1}},
          .ownWidths = 2};
}

PeakParameters PFCN05::parameters(const PeakSetting& setting, const Peak& peak) const {
  const AngleTerms angle(peak);
  PeakParameters parameters;
  for (const int width : {kFirstWidth, kSecondWidth}) {
    setLinearParameter(setting, width, {angle.secant, angle.tangent}, parameters,
                       {angle.secantByPosition, angle.tangentByPosition});
  }
  for (const int constant : {kSample, kDetector, kFirstShare}) {
    setLinearParameter(setting, constant, {1}, parameters);
  }
  // A reflection's own width starts from GAM1, but never takes its place.
  parameters.computedWidth[0] =
      requirePositive(setting, peak, "GAM1", "width", parameters.value[kFirstWidth]);
  requireNotNegative(setting, peak, "GAM2", "width", parameters.value[kSecondWidth]);
  return parameters;
}

Window PFCN05::window(const PeakSetting& setting, const Peak& peak) const {
  const auto widths = parameters(setting, peak).value;
  const double reach = std::max({setting.tolerance(kFirstWidth) * widths[kFirstWidth],
                                 setting.tolerance(kSecondWidth) * widths[kSecondWidth], 0.0});
  return withAxialTail(windowAround(setting, peak, "GAM1", square(reach)), peak.centre.position,
                       {widths[kSample], widths[kDetector]});
}

void PFCN05::prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const {
  prepared.parameters = parameters(setting, peak);
  const auto& value = prepared.parameters.value;
  auto& work = prepared.workAs<TwoLorentzianWork>();
  work.position = peak.centre.position;
  if (table_) return;

  // A second line that has no share of the area needs no width either.
  const bool secondUnused = value[kFirstShare] == 1 && value[kSecondWidth] == 0;
  const double secondWidth =
      secondUnused ? value[kFirstWidth]
                   : requirePositive(setting, peak, "GAM2", "width", value[kSecondWidth]);
  const AxialGeometry geometry{value[kSample], value[kDetector]};
  const bool heights = prepared.wanted[kSample] || prepared.wanted[kDetector];
  work.first.prepare(work.position, kPureLorentzian, value[kFirstWidth], geometry, rules_, heights,
                     false);
  work.second.prepare(work.position, kPureLorentzian, secondWidth, geometry, rules_, heights,
                      false);
}

PeakValue PFCN05::evaluate(const PreparedPeak& prepared, double x) const {
  const auto& work = prepared.workAs<TwoLorentzianWork>();
  if (table_) return table_->at(work.position, x);

  const PROFVAL::Value first = work.first.at(x);
  const PROFVAL::Value second = work.second.at(x);
  const double share = prepared.parameters.value[kFirstShare];
  const auto mixed = [share](double a, double b) { return share * a + (1 - share) * b; };
  return {
      mixed(first.value, second.value),
      mixed(first.byCentre, second.byCentre),
      {share * first.byWidth, (1 - share) * second.byWidth, mixed(first.bySample, second.bySample),
       mixed(first.byDetector, second.byDetector), first.value - second.value}};
}

PairOverlap PFCN05::overlap(const PeakSetting& setting, const Peak& peak, double distance,
                            double strictLimit, double slackLimit) const {
  return overlapOfWidth(parameters(setting, peak).value[kFirstWidth], distance, strictLimit,
                        slackLimit, AtStrictLimit::kCoincide);
}

void PFCN05::buildTable(const PeakSetting& setting, TextOutput& terminal) {
  table_.reset();
  table_ = PICN05(*this, setting, terminal);
}

}  // namespace talvex
