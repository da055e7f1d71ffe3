#include "pf/shape_support.h"

#include <cmath>
#include <string>

#include "lib/io/fields.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {

void exchangeOwnWidth(const Peak& peak, int width, int parameter, PeakParameters& parameters) {
  parameters.widthParameter[width] = parameter;
  parameters.computedWidth[width] = parameters.value[parameter];
  if (const std::optional<double>& own = peak.ownWidths[width]) {
    parameters.value[parameter] = *own;
    parameters.byCoefficient[parameter] = {};
    parameters.byPosition[parameter] = 0;
    parameters.byFlightPath[parameter] = 0;
    parameters.byWavelength[parameter] = 0;
    parameters.byCellProduct[parameter] = {};
    parameters.byIndices[parameter] = {};
  }
}

PairOverlap overlapOfWidth(double width, double distance, double strictLimit, double slackLimit,
                           AtStrictLimit atLimit) {
  const double apart = std::abs(distance);
  const double strict = strictLimit * width;
  const double slack = slackLimit * width;
  return {.coincide = atLimit == AtStrictLimit::kCoincide ? apart <= strict : apart < strict,
          .weight = apart < slack ? std::exp(1 - square(apart / slack)) : 0};
}

std::string impossibleWidthText(const PeakSetting& setting, const Peak& peak, std::string_view word,
                                std::string_view quantity, double value) {
  return "L PKFN " + std::string(word) + " of phase " + std::to_string(setting.phase + 1) +
         ", source " + std::to_string(setting.source + 1) + " gives an impossible " +
         std::string(quantity) + " (" + field::free(value) + ") to the peak at " +
         field::free(peak.centre.position);
}

void stopOnImpossibleWidth(const PeakSetting& setting, const Peak& peak, std::string_view word,
                           std::string_view quantity, double value) {
  stopRun(impossibleWidthText(setting, peak, word, quantity, value));
}

namespace {

/// The cure for a width that coefficients of 0 or more cannot make impossible.
std::string lowerLimits(const PeakSetting& setting, std::string_view word, std::string_view held) {
  // With more than one source, a card that names none reaches none of their widths.
  const std::string qualifier = "*S" + std::to_string(setting.source + 1) + " ";
  return ".\n Lower limits keep it possible: L FUDG " + qualifier + "ALL " + std::string(word) +
         " GE 0 among the L cards of phase " + std::to_string(setting.phase + 1) + " holds " +
         std::string(held) + " at 0 or above";
}

}  // namespace

void stopOnNegativeVariance(const PeakSetting& setting, const Peak& peak, int parameter,
                            std::string_view word, double variance) {
  const Vec3& h = peak.indices;
  std::string text = "SIGDSQ < 0.0: L PKFN " + std::string(word) + " of phase " +
                     std::to_string(setting.phase + 1) + ", source " +
                     std::to_string(setting.source + 1) + " gives an impossible variance (" +
                     field::free(variance) + ") to reflection " + field::free(h[0]) + " " +
                     field::free(h[1]) + " " + field::free(h[2]) + " at " +
                     field::free(peak.centre.position);
  if (peak.ownWidths[kGaussianWidth]) {
    text += ",\n its own width";
  } else {
    constexpr std::string_view kNames[] = {"U", "V", "W"};
    for (int j = 0; j < countOf(kNames); ++j) {
      text += std::string(j == 0 ? ",\n from " : ", ") + std::string(kNames[j]) + " = " +
              field::free(setting.coefficient(parameter, j));
    }
    text += " with tan(theta) = " + field::free(std::tan(RADIAN(peak.centre.position / 2)));
  }
  // With tan(theta) above 0, coefficients of 0 or more give no variance below W; W must stay above
  // 0, as all three at their limits would give a peak of no width.
  if (!peak.ownWidths[kGaussianWidth]) {
    text += ".\n Lower limits keep it possible: L FUDG *S" + std::to_string(setting.source + 1) +
            " " + std::string(word) + " W GE w ALL " + std::string(word) +
            " GE 0 among the L cards of phase " + std::to_string(setting.phase + 1) +
            ", with w above 0 (a tenth of the last W that gave every peak a width, say), holds U "
            "and V at 0 or above and W at w or above";
  }
  stopRun(text + ".");
}

void stopOnNegativeSquaredWidth(const PeakSetting& setting, const Peak& peak, std::string_view word,
                                double squared) {
  stopRun(impossibleWidthText(setting, peak, word, "squared width", squared) +
          lowerLimits(setting, word, "every coefficient of " + std::string(word)) + ".");
}

double requirePositive(const PeakSetting& setting, const Peak& peak, std::string_view word,
                       std::string_view quantity, double value) {
  if (!(value > 0 && std::isfinite(value))) {
    stopOnImpossibleWidth(setting, peak, word, quantity, value);
  }
  return value;
}

double requireNotNegative(const PeakSetting& setting, const Peak& peak, std::string_view word,
                          std::string_view quantity, double value) {
  return value == 0 ? 0 : requirePositive(setting, peak, word, quantity, value);
}

}  // namespace talvex
