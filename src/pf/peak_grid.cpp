#include "pf/peak_grid.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

/// Intervals over the range of the data. A peak is interpolated by a parabola through three nodes
/// in the logarithm of its position; at this spacing that adds well under 1e-4 of the height to
/// the error of the peak itself, for widths that follow the usual powers of the wavelength.
constexpr int kIntervals = 40;
constexpr int kNodeAtMinimum = 1;
constexpr int kLastNode = kIntervals + 2;

/// The weights of the nodes at -1, 0 and 1 in the parabola through them, taken at `p`.
std::array<double, 3> parabolaWeights(double p) {
  return {0.5 * p * (p - 1), 1 - p * p, 0.5 * p * (p + 1)};
}

}  // namespace

std::vector<double> PeakGrid::positions(double minimum, double maximum) {
  std::vector<double> found;
  if (!(minimum > 0 && maximum > minimum)) return found;
  const double logInterval = std::log(maximum / minimum) / kIntervals;
  for (int node = 0; node <= kLastNode; ++node) {
    found.push_back(minimum * std::exp((node - kNodeAtMinimum) * logInterval));
  }
  return found;
}

PeakGrid::PeakGrid(double minimum, double maximum, const NodeTabulator& tabulate) {
  if (!(minimum > 0 && maximum > minimum)) return;
  minimum_ = minimum;
  logInterval_ = std::log(maximum / minimum) / kIntervals;
  for (const double position : positions(minimum, maximum)) {
    const auto table = tabulate(position);
    nodes_.push_back(table && table->usable() ? table : nullptr);
  }
}

std::shared_ptr<const PeakTable> PeakGrid::interpolate(double position) const {
  if (nodes_.empty()) return nullptr;
  const double place = kNodeAtMinimum + std::log(position / minimum_) / logInterval_;
  if (!(place >= 0 && place <= kLastNode)) return nullptr;
  const int middle = std::clamp(truncated(place), 1, kLastNode - 1);
  const std::array<const PeakTable*, 3> nodes = {nodes_[middle - 1].get(), nodes_[middle].get(),
                                                 nodes_[middle + 1].get()};
  if (!nodes[0] || !nodes[1] || !nodes[2]) return nullptr;
  const int rowsBelow = nodes[1]->columns.rowsBelow();
  const int rowsAbove = nodes[1]->columns.rowsAbove();
  for (const PeakTable* node : nodes) {
    if (node->columns.rowsBelow() != rowsBelow || node->columns.rowsAbove() != rowsAbove) {
      return nullptr;
    }
  }
  const std::array<double, 3> weights = parabolaWeights(place - middle);

  const auto result = std::make_shared<PeakTable>();
  PeakTable& table = *result;
  double step = 0;
  for (int n = 0; n < 3; ++n) {
    step += weights[n] * nodes[n]->step();
    table.liveColumns |= nodes[n]->liveColumns;
    for (int i = 0; i < kMaxPeakParameters; ++i) {
      table.logStepByParameter[i] += weights[n] * nodes[n]->logStepByParameter[i];
    }
  }
  // Column 1 + n of the result is the nth parameter that any node has live.
  std::array<std::array<int, 3>, 1 + kMaxPeakParameters> source{};
  int columns = 1;
  source[0] = {0, 0, 0};
  for (int i = 0; i < kMaxPeakParameters; ++i) {
    if (!table.liveColumns[i]) continue;
    table.liveParameter[columns - 1] = i;
    for (int n = 0; n < 3; ++n) {
      const PeakTable& node = *nodes[n];
      const int count = node.columns.columns();
      const auto at =
          std::find(node.liveParameter.begin(), node.liveParameter.begin() + count - 1, i);
      source[columns][n] =
          node.liveColumns[i] ? 1 + static_cast<int>(at - node.liveParameter.begin()) : -1;
    }
    ++columns;
  }
  table.columns = HermiteTable(step, rowsBelow, rowsAbove, columns);
  for (int row = -rowsBelow; row <= rowsAbove; ++row) {
    for (int column = 0; column < columns; ++column) {
      double value = 0;
      double slope = 0;
      for (int n = 0; n < 3; ++n) {
        const int from = source[column][n];
        if (from < 0) continue;
        value += weights[n] * nodes[n]->columns.value(row, from);
        slope += weights[n] * nodes[n]->columns.slope(row, from);
      }
      table.columns.value(row, column) = value;
      table.columns.slope(row, column) = slope;
    }
  }
  table.columns.seal();
  return table.usable() ? result : nullptr;
}

}  // namespace talvex
