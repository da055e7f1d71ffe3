#include "pf/peak_interpolation.h"

#include <algorithm>
#include <cmath>

namespace talvex {
namespace {

constexpr int kPositions = 100;
constexpr int kPoints = 500;
constexpr int kCentralPoint = 249;
/// How much further the table reaches than the window of the peak.
constexpr double kSpareReach = 1.25;

PeakValue between(const PeakValue& a, const PeakValue& b, double fraction) {
  PeakValue result{std::lerp(a.value, b.value, fraction),
                   std::lerp(a.byPosition, b.byPosition, fraction)};
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    result.byParameter[i] = std::lerp(a.byParameter[i], b.byParameter[i], fraction);
  }
  return result;
}

}  // namespace

PICN05::PICN05(const PeakShape& shape, const PeakSetting& setting, TextOutput& terminal)
    : minimum_(setting.instrument.minimum),
      positionStep_((setting.instrument.maximum - minimum_) / kPositions),
      rows_(kPositions) {
  terminal.line(" Arranging peak interpolation...");
  Peak peak;
  PreparedPeak prepared;
  for (int i = 0; i < kPositions; ++i) {
    const double position = minimum_ + (i + 1) * positionStep_;
    peak.centre.position = position;
    const Window window = shape.window(setting, peak);
    shape.prepare(setting, peak, prepared);
    Row& row = rows_[i];
    // The table is centred on the peak, and a trailing peak reaches further on one side.
    const double reach = std::max(position - window.low, window.high - position);
    row.spacing = kSpareReach * 2 * reach / kPoints;
    for (int j = 0; j < kPoints; ++j) {
      row.points.push_back(shape.evaluate(prepared, position + (j - kCentralPoint) * row.spacing));
    }
  }
  terminal.line(" Done!");
}

PeakValue PICN05::Row::at(double offset) const {
  const double place = offset / spacing + kCentralPoint;
  if (!(place >= 0 && place < kPoints - 1)) return {};
  const int below = truncated(place);
  return between(points[below], points[below + 1], place - below);
}

PeakValue PICN05::at(double position, double x) const {
  // The first row lies one step inside the range; the line through the first two serves below it.
  const double place = (position - minimum_) / positionStep_ - 1;
  if (!(place >= -1 && place <= kPositions)) return {};
  const int below = std::clamp(truncated(place), 0, kPositions - 2);
  return between(rows_[below].at(x - position), rows_[below + 1].at(x - position), place - below);
}

}  // namespace talvex
