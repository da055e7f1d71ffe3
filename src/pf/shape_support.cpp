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
