#pragma once

#include <functional>
#include <vector>

#include "pf/peak_table.h"

namespace talvex {

/// Peak tables at positions in geometric progression over the range of the data, with one more
/// beyond each end. Every node's table must have the same rows.
class PeakGrid {
 public:
  /// Gives the table of a node, or null where there can be no peak.
  using NodeTabulator = std::function<std::shared_ptr<const PeakTable>(double position)>;

  PeakGrid() = default;

  /// The grid has no nodes unless 0 < `minimum` < `maximum`.
  PeakGrid(double minimum, double maximum, const NodeTabulator& tabulate);

  /// Where the nodes lie; none unless 0 < `minimum` < `maximum`.
  static std::vector<double> positions(double minimum, double maximum);

  /// Makes the table at `position` from the node at or before it and the two beside that one.
  /// Null when the position is off the grid or one of the three has no table.
  std::shared_ptr<const PeakTable> interpolate(double position) const;

 private:
  double minimum_ = 0;
  double logInterval_ = 0;
  std::vector<std::shared_ptr<const PeakTable>> nodes_;
};

}  // namespace talvex
