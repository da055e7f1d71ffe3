#include "pf/fourier_peak.h"

#include <algorithm>
#include <cmath>

#include "lib/numerics/small_numerics.h"
#include "pf/shape_support.h"

namespace talvex {
namespace {

struct TabulatedPeak : PreparedPeak::Work {
  double position = 0;
  std::shared_ptr<const PeakTable> table;
};

/// The table reaches this much further than the peak, so that a window fixed at set-up stays
/// within it while the widths refine.
constexpr double kTableMargin = 1.25;

/// The cubic interpolation is within 4e-4 of the peak height at these steps: 0.5 of the standard
/// deviation of a Gaussian, 0.12 of the full width of a Lorentzian, and between them for a Voigt.
constexpr double kStepPerSigma = 0.5;
constexpr double kStepPerLorentzianWidth = 0.12;
/// Never fewer rows than this on each side, nor more than the tabulator allows.
constexpr double kLeastRows = 16;
constexpr double kMostRows = PeakTabulator::kMaxRows / 2;
/// The repeats of the peak lie at least this share of its longer side beyond the table, and at
/// least this many full widths of its Lorentzian. The repeats of the Lorentzian itself are taken
/// out in closed form; what the other broadenings add to its tail is negligible this far off.
constexpr double kClearance = 0.25;
constexpr double kLorentzianClearance = 60;
/// An exponential tail has fallen to exp(-8) = 3.4e-4 of its start where it comes round again.
constexpr double kDecayClearance = 8;

double tableBelow(const PeakExtent& reach) { return kTableMargin * reach.below; }
double tableAbove(const PeakExtent& reach) {
  return kTableMargin * std::max(reach.above, reach.table);
}

double resolvingStep(const PeakExtent& reach) {
  return std::hypot(kStepPerSigma * reach.gaussian, kStepPerLorentzianWidth * reach.lorentzian);
}

double tableStep(const PeakExtent& reach) {
  const double distance = std::max(tableBelow(reach), tableAbove(reach));
  return std::min(distance / kLeastRows, std::max(resolvingStep(reach), distance / kMostRows));
}

/// A table of the most rows at the step that resolves the peak reaches only so far; beyond that a
/// longer reach would lengthen the step until the peak itself is lost between the rows. So the
/// Lorentzian's reach is cut where the table ends, as a smaller tolerance would cut it: further
/// tolerance then changes nothing. The other broadenings are not cut, since their tails hold
/// much of the area; past that limit the step grows as before.
PeakExtent withReachHeld(PeakExtent reach) {
  if (!(reach.lorentzianReach > 0)) return reach;
  // Where the other broadenings alone reach further, the table goes as far as they do at a
  // longer step, and each side keeps as much of the Lorentzian as fits within that.
  const double furthest = std::max({reach.below, reach.above, reach.table});
  const double held =
      std::max(kMostRows * resolvingStep(reach) / kTableMargin, furthest - reach.lorentzianReach);
  if (!(furthest > held)) return reach;
  const auto cut = [&](double side) {
    return std::min(side, std::max(held, side - reach.lorentzianReach));
  };
  reach.below = cut(reach.below);
  reach.above = cut(reach.above);
  reach.table = cut(reach.table);
  reach.lorentzianReach -= furthest - held;
  return reach;
}

}  // namespace

Window FourierPeak::window(const PeakSetting& setting, const Peak& peak) const {
  const PeakExtent reach = heldExtent(setting, peak, finiteParameters(setting, peak).value);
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
  work.table = tabulate(setting, peak, prepared.parameters.value, wanted);
  if (!work.table->usable()) {
    requirePositive(setting, peak, "SIGM", "range", work.table->columns.reach());
    const double height = work.table->columns.columns() > 0 ? work.table->valueAt(0) : NAN;
    stopOnImpossibleWidth(setting, peak, "TYPE", "height", height);
  }
}

PeakValue FourierPeak::evaluate(const PreparedPeak& prepared, double x) const {
  const auto& work = prepared.workAs<TabulatedPeak>();
  return work.table->at(x - work.position);
}

PairOverlap FourierPeak::overlap(const PeakSetting& setting, const Peak& peak, double distance,
                                 double strictLimit, double slackLimit) const {
  const double width =
      heldExtent(setting, peak, finiteParameters(setting, peak).value).overlapWidth;
  return overlapOfWidth(width, distance, strictLimit, slackLimit, AtStrictLimit::kApart);
}

int FourierPeak::order(const PeakSetting& setting) const { return truncated(setting.tolerance(0)); }

std::shared_ptr<const PeakTable> FourierPeak::tabulate(
    const PeakSetting& setting, const Peak& peak, const PeakValues& p,
    std::bitset<kMaxPeakParameters> wanted) const {
  return tabulateWithRows(setting, peak, p, wanted, {});
}

std::shared_ptr<const PeakTable> FourierPeak::tabulateWithRows(
    const PeakSetting& setting, const Peak& peak, const PeakValues& p,
    std::bitset<kMaxPeakParameters> wanted, Rows least) const {
  const Recipe recipe{
      peak.centre.position, peak.satellite, p,     heldExtent(setting, peak, p).table,
      order(setting),       least,          wanted};
  if (!latestRecipe_ || !latestRecipe_->matches(recipe)) {
    const auto ofThisPeak = [&](double omega) { return spectrum(peak, p, omega); };
    TableReach reach = reachOfTable(setting, peak, p, wanted);
    reach.rowsBelow = least.below;
    reach.rowsAbove = least.above;
    latestTable_ = tabulator_.tabulate(ofThisPeak, reach, recipe.order, wanted);
    latestRecipe_ = recipe;
  }
  return latestTable_;
}

FourierPeak::Rows FourierPeak::rowsOf(const PeakSetting& setting, const Peak& peak,
                                      const PeakValues& p) const {
  const PeakExtent reach = heldExtent(setting, peak, p);
  const double step = tableStep(reach);
  const double below = std::ceil(tableBelow(reach) / step);
  const double above = std::ceil(tableAbove(reach) / step);
  const auto possible = [](double rows) { return rows >= 1 && rows <= PeakTabulator::kMaxRows; };
  if (!possible(below) || !possible(above)) return {};
  return {static_cast<int>(below), static_cast<int>(above)};
}

bool FourierPeak::Recipe::matches(const Recipe& other) const {
  const auto same = [](double a, double b) {
    return std::abs(a - b) <= 1e-13 * std::min(std::abs(a), std::abs(b));
  };
  return same(position, other.position) && satellite == other.satellite &&
         std::ranges::equal(parameters, other.parameters, same) && same(reach, other.reach) &&
         order == other.order && rows.below == other.rows.below && rows.above == other.rows.above &&
         wanted == other.wanted;
}

TableReach FourierPeak::reachOfTable(const PeakSetting& setting, const Peak& peak,
                                     const PeakValues& p,
                                     std::bitset<kMaxPeakParameters> wanted) const {
  const PeakExtent extentNow = heldExtent(setting, peak, p);
  const double below = tableBelow(extentNow);
  const double above = tableAbove(extentNow);
  const double clearance =
      std::max(kClearance * std::max(below, above), kLorentzianClearance * extentNow.lorentzian);
  TableReach reach{
      .below = below,
      .above = above,
      .step = tableStep(extentNow),
      .period = std::max(below + above + clearance, below + kDecayClearance * extentNow.decay),
      .lorentzianParameters = lorentzianWidths(peak),
      .stretch = dimensions()};
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    if (reach.lorentzianParameters[i]) reach.lorentzian += p[i];
    reach.stretch[i] *= p[i];
    if (!wanted[i]) continue;
    // The slope enters only a small correction, so a difference is good enough.
    const double change = std::copysign(1e-7 * std::abs(p[i]) + 1e-9, p[i]);
    PeakValues moved = p;
    moved[i] += change;
    reach.logByParameter[i] =
        (tableStep(heldExtent(setting, peak, moved)) / reach.step - 1) / change;
  }
  return reach;
}

PeakExtent FourierPeak::heldExtent(const PeakSetting& setting, const Peak& peak,
                                   const PeakValues& p) const {
  return withReachHeld(extent(setting, peak, p));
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
