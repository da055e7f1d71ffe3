#pragma once

#include <functional>
#include <vector>

#include "pf/peak_table.h"

namespace talvex {

/// Peak tables at positions in geometric progression: ten intervals over the range of the data,
/// and one more beyond each end.
class PeakGrid {
 public:
  /// Fills in the table of a node, or leaves it alone where there can be no peak.
  using NodeTabulator = std::function<void(double position, PeakTable& table)>;

  PeakGrid() = default;

  /// The grid has no nodes unless 0 < `minimum` < `maximum`.
  PeakGrid(double minimum, double maximum, const NodeTabulator& tabulate);

  /// Makes the table at `position` from the node at or before it and the two beside that one.
  /// False when the position is off the grid or one of the three has no table.
  bool interpolate(double position, PeakTable& table) const;

 private:
  double minimum_ = 0;
  double logInterval_ = 0;
  std::vector<PeakTable> nodes_;
};

}  // namespace talvex
