#include "pf/fourier_peak.h"

#include <algorithm>
#include <cmath>

#include "lib/numerics/small_numerics.h"
#include "pf/shape_support.h"

namespace talvex {
namespace {

struct TabulatedPeak : PreparedPeak::Work {
  double position = 0;
  MiddleRow middleRow = MiddleRow::kTowardPeak;
  std::shared_ptr<const PeakTable> table;
};

}  // namespace

Window FourierPeak::window(const PeakSetting& setting, const Peak& peak) const {
  const PeakExtent reach = extent(setting, peak, finiteParameters(setting, peak).value);
  return {peak.centre.position - requireNotNegative(setting, peak, "SIGM", "range", reach.below),
          peak.centre.position + requirePositive(setting, peak, "SIGM", "range", reach.above)};
}

void FourierPeak::prepare(const PeakSetting& setting, const Peak& peak,
                          PreparedPeak& prepared) const {
  prepared.parameters = finiteParameters(setting, peak);
  std::bitset<kMaxPeakParameters> wanted = prepared.wanted;
  for (int width = 0; width < kMaxOwnWidths; ++width) {
    const int parameter = prepared.parameters.widthParameter[width];
    if (peak.ownWidths[width] && parameter >= 0) wanted.set(parameter);
  }

  auto& work = prepared.workAs<TabulatedPeak>();
  work.position = peak.centre.position;
  work.middleRow = middleRow();
  work.table = tabulate(setting, peak, prepared.parameters.value, wanted);
  if (!work.table->usable()) {
    requirePositive(setting, peak, "SIGM", "range", work.table->step * PeakTable::kPeakRow);
    stopOnImpossibleWidth(setting, peak, "TYPE", "height",
                          work.table->rows[PeakTable::kPeakRow][0]);
  }
}

PeakValue FourierPeak::evaluate(const PreparedPeak& prepared, double x) const {
  const auto& work = prepared.workAs<TabulatedPeak>();
  return work.table->at(x - work.position, work.middleRow);
}

PairOverlap FourierPeak::overlap(const PeakSetting& setting, const Peak& peak, double distance,
                                 double strictLimit, double slackLimit) const {
  const double width = extent(setting, peak, finiteParameters(setting, peak).value).overlapWidth;
  return overlapOfWidth(width, distance, strictLimit, slackLimit, AtStrictLimit::kApart);
}

int FourierPeak::order(const PeakSetting& setting) const { return truncated(setting.tolerance(0)); }

std::shared_ptr<const PeakTable> FourierPeak::tabulate(
    const PeakSetting& setting, const Peak& peak, const PeakValues& p,
    std::bitset<kMaxPeakParameters> wanted) const {
  const Recipe recipe{peak.centre.position,           peak.satellite, p,
                      extent(setting, peak, p).table, order(setting), wanted};
  if (!latestRecipe_ || !latestRecipe_->matches(recipe)) {
    const auto ofThisPeak = [&](double omega) { return spectrum(peak, p, omega); };
    latestTable_ = tabulator_.tabulate(ofThisPeak, reachOfTable(setting, peak, p, wanted),
                                       recipe.order, wanted);
    latestRecipe_ = recipe;
  }
  return latestTable_;
}

bool FourierPeak::Recipe::matches(const Recipe& other) const {
  const auto same = [](double a, double b) {
    return std::abs(a - b) <= 1e-13 * std::min(std::abs(a), std::abs(b));
  };
  return same(position, other.position) && satellite == other.satellite &&
         std::ranges::equal(parameters, other.parameters, same) && same(reach, other.reach) &&
         order == other.order && wanted == other.wanted;
}

TableReach FourierPeak::reachOfTable(const PeakSetting& setting, const Peak& peak,
                                     const PeakValues& p,
                                     std::bitset<kMaxPeakParameters> wanted) const {
  TableReach reach{.distance = extent(setting, peak, p).table, .stretch = dimensions()};
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    reach.stretch[i] *= p[i];
    if (!wanted[i]) continue;
    // The slope enters only a small correction, so a difference is good enough.
    const double change = std::copysign(1e-7 * std::abs(p[i]) + 1e-9, p[i]);
    PeakValues moved = p;
    moved[i] += change;
    reach.logByParameter[i] = (extent(setting, peak, moved).table / reach.distance - 1) / change;
  }
  return reach;
}

PeakParameters FourierPeak::finiteParameters(const PeakSetting& setting, const Peak& peak) const {
  const PeakParameters found = parameters(setting, peak);
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    if (!std::isfinite(found.value[i])) {
      stopOnImpossibleWidth(setting, peak, declare().parameters[i].word, "value", found.value[i]);
    }
  }
  return found;
}

}  // namespace talvex
