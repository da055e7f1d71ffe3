#pragma once

#include <vector>

#include "pf/peak_shape.h"

namespace talvex {

/// A peak shape tabulated over the range of a source, and interpolated linearly both in the
/// position of the peak and in the distance from it.
class PICN05 {
 public:
  PICN05(const PeakShape& shape, const PeakSetting& setting, TextOutput& terminal);

  /// The peak that lies at `position`, at `x`; nothing but zeros beyond the table.
  PeakValue at(double position, double x) const;

 private:
  /// The peak at one position.
  struct Row {
    double spacing = 0;
    std::vector<PeakValue> points;

    PeakValue at(double offset) const;
  };

  double minimum_;
  double positionStep_;
  std::vector<Row> rows_;
};

}  // namespace talvex
