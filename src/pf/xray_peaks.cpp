#include "pf/xray_peaks.h"

#include <cmath>

#include "lib/numerics/special_functions.h"
#include "pf/angle_widths.h"
#include "pf/shape_support.h"

namespace talvex {
namespace {

constexpr int kVariance = 0;
constexpr int kLorentzian = 1;
constexpr double kAlpha2Weight = 0.5;

struct VoigtLine {
  double sigma = 0;
  double gamma = 0;

  PeakValue at(double offset) const {
    const VoigtValue voigt = VOIGT(offset, sigma, gamma);
    return {voigt.value, -voigt.byX, {voigt.bySigma / (2 * sigma), voigt.byGamma}};
  }
};

template <class Line>
struct Doublet final : PreparedPeak::Work {
  PeakCentre centre;
  Line line;

  PeakValue at(double x) const {
    PeakValue sum = line.at(x - centre.position);
    if (!centre.alpha2) return sum;
    const PeakValue second = line.at(x - *centre.alpha2);
    sum.value += kAlpha2Weight * second.value;
    sum.bySecondLine = kAlpha2Weight * second.byPosition;
    sum.byPosition += sum.bySecondLine;
    for (const int i : {kVariance, kLorentzian}) {
      sum.byParameter[i] += kAlpha2Weight * second.byParameter[i];
    }
    return sum;
  }
};

}  // namespace

PeakParameters FDLX01(const PeakSetting& setting, const Peak& peak) {
  const PeakParameters parameters = FDCN01(setting, peak);
  const double variance = parameters.value[kVariance];
  if (variance < 0) stopOnNegativeVariance(setting, peak, kVariance, "SIGM", variance);
  requirePositive(setting, peak, "SIGM", "variance", variance);
  return parameters;
}

PeakParameters FDLX02(const PeakSetting& setting, const Peak& peak) {
  PeakParameters parameters = FDLX01(setting, peak);
  const AngleTerms angle(peak);
  setLinearParameter(setting, kLorentzian, {angle.tangent, angle.secant}, parameters,
                     {angle.tangentByPosition, angle.secantByPosition});
  exchangeOwnWidth(peak, kLorentzianWidth, kLorentzian, parameters);
  requireNotNegative(setting, peak, "GAMM", "width", parameters.value[kLorentzian]);
  return parameters;
}

ShapeDeclaration PFLX01::declare() const {
  return {.parameters = {cagliotiDeclaration("SIGM")}, .hasMonochromator = true};
}

PeakParameters PFLX01::parameters(const PeakSetting& setting, const Peak& peak) const {
  return FDLX01(setting, peak);
}

void PFLX01::prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const {
  prepared.parameters = FDLX01(setting, peak);
  auto& doublet = prepared.workAs<Doublet<GaussianLine>>();
  doublet.centre = peak.centre;
  doublet.line = GaussianLine(prepared.parameters.value[kVariance]);
}

PeakValue PFLX01::evaluate(const PreparedPeak& prepared, double x) const {
  return prepared.workAs<Doublet<GaussianLine>>().at(x);
}

ShapeDeclaration PFLX02::declare() const {
  ShapeDeclaration declaration = PFLX01::declare();
  declaration.parameters.push_back({"GAMM", 2});
  return declaration;
}

PeakParameters PFLX02::parameters(const PeakSetting& setting, const Peak& peak) const {
  return FDLX02(setting, peak);
}

Window PFLX02::window(const PeakSetting& setting, const Peak& peak) const {
  const auto widths = FDLX02(setting, peak).value;
  return windowAround(setting, peak, "SIGM",
                      setting.tolerance(kVariance) * widths[kVariance] +
                          square(setting.tolerance(kLorentzian) * widths[kLorentzian]));
}

void PFLX02::prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const {
  prepared.parameters = FDLX02(setting, peak);
  const auto& widths = prepared.parameters.value;
  auto& doublet = prepared.workAs<Doublet<VoigtLine>>();
  doublet.centre = peak.centre;
  doublet.line = {std::sqrt(widths[kVariance]), widths[kLorentzian]};
}

PeakValue PFLX02::evaluate(const PreparedPeak& prepared, double x) const {
  return prepared.workAs<Doublet<VoigtLine>>().at(x);
}

}  // namespace talvex
