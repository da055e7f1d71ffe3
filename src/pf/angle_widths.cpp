/*
 * Works out how peak widths and windows depend on the Bragg angle. AngleTerms supplies the tangent
 * and its slope, from which the Caglioti terms are formed and summed by setLinearParameter.
 */
#include "pf/angle_widths.h"

#include <algorithm>
#include <cmath>

#include "pf/shape_support.h"

namespace talvex {

// Each member uses those before it, so their order of declaration matters. At a position of 90 the
// tangent is 1, the secant 1.414 and the tangent grows by 0.01745 per degree.
AngleTerms::AngleTerms(const Peak& peak)
    : tangent(std::tan(RADIAN(peak.centre.position / 2))),
      secant(std::sqrt(1 + square(tangent))),
      tangentByPosition(RADIAN(0.5) * square(secant)),
      secantByPosition(tangent / secant * tangentByPosition) {}

void setLinearParameter(const PeakSetting& setting, int parameter,
                        std::initializer_list<double> terms, PeakParameters& parameters,
                        std::initializer_list<double> termsByPosition) {
  int j = 0;
  for (const double term : terms) {
    // Adds to what is already there, so value and byPosition must start at zero; byCoefficient is
    // overwritten.
    parameters.value[parameter] += setting.coefficient(parameter, j) * term;
    parameters.byCoefficient[parameter][j++] = term;
  }
  j = 0;
  for (const double term : termsByPosition) {
    parameters.byPosition[parameter] += setting.coefficient(parameter, j++) * term;
  }
}

void setCagliotiParameter(const PeakSetting& setting, int parameter, const AngleTerms& angle,
                          PeakParameters& parameters) {
  const double t = angle.tangent;
  const double byPosition = angle.tangentByPosition;
  // The constant term has no slope, so the second list is one shorter. The order must match U, V,
  // W in the declaration.
  setLinearParameter(setting, parameter, {square(t), t, 1}, parameters,
                     {2 * t * byPosition, byPosition});
}

ShapeDeclaration::Parameter cagliotiDeclaration(const std::string& word) {
  return {word, 3, {"U", "V", "W"}};
}

Window windowAround(const PeakSetting& setting, const Peak& peak, std::string_view word,
                    double squaredReach) {
  const double reach =
      std::sqrt(requirePositive(setting, peak, word, "window from its tolerance", squaredReach));
  const double first = peak.centre.position;
  const double second = peak.centre.alpha2.value_or(first);
  // The second line may lie on either side. Lines at 60 and 60.2 with a squared reach of 4 give 58
  // to 62.2.
  return {std::min(first, second) - reach, std::max(first, second) + reach};
}

}  // namespace talvex
