#include "pf/peak_grid.h"

#include <algorithm>
#include <cmath>

#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

constexpr int kIntervals = 10;
constexpr int kNodeAtMinimum = 1;
constexpr int kLastNode = kIntervals + 2;

}  // namespace

PeakGrid::PeakGrid(double minimum, double maximum, const NodeTabulator& tabulate) {
  if (!(minimum > 0 && maximum > minimum)) return;
  minimum_ = minimum;
  logInterval_ = std::log(maximum / minimum) / kIntervals;
  for (int node = 0; node <= kLastNode; ++node) {
    const auto table = tabulate(minimum * std::exp((node - kNodeAtMinimum) * logInterval_));
    nodes_.push_back(table && table->usable() ? table : nullptr);
  }
}

std::shared_ptr<const PeakTable> PeakGrid::interpolate(double position) const {
  if (nodes_.empty()) return nullptr;
  const double place = kNodeAtMinimum + std::log(position / minimum_) / logInterval_;
  if (!(place >= 0 && place <= kLastNode)) return nullptr;
  const int middle = std::clamp(truncated(place), 1, kLastNode - 1);
  if (!nodes_[middle - 1] || !nodes_[middle] || !nodes_[middle + 1]) return nullptr;
  const PeakTable& first = *nodes_[middle - 1];
  const PeakTable& second = *nodes_[middle];
  const PeakTable& third = *nodes_[middle + 1];

  const auto result = std::make_shared_for_overwrite<PeakTable>();
  PeakTable& table = *result;
  const auto [below, centre, above] = parabolaWeights(place - middle);
  table.step = below * first.step + centre * second.step + above * third.step;
  table.liveColumns = first.liveColumns | second.liveColumns | third.liveColumns;
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    table.logStepByParameter[i] = below * first.logStepByParameter[i] +
                                  centre * second.logStepByParameter[i] +
                                  above * third.logStepByParameter[i];
  }
  for (int row = 0; row < PeakTable::kRows; ++row) {
    for (int column = 0; column <= kMaxPeakParameters; ++column) {
      table.rows[row][column] = below * first.rows[row][column] +
                                centre * second.rows[row][column] + above * third.rows[row][column];
    }
  }
  return table.usable() ? result : nullptr;
}

}  // namespace talvex
