#pragma once

#include <numeric>
#include <span>
#include <vector>

#include "lib/numerics/real.h"

namespace talvex {

/// What the phases have built up at one point.
struct PointSums {
  PointSums(int phaseCount, int variableCount) : byPhase(phaseCount), byVariable(variableCount) {}

  double background = 0;
  std::vector<double> byPhase;     ///< each phase's sum of peaks, from its latest pass
  std::vector<double> byVariable;  ///< derivatives of the phases passed so far in this cycle

  /// The peaks of the phases up to and including `lastPhase`.
  double peaksUpTo(int lastPhase) const {
    return std::accumulate(byPhase.begin(), byPhase.begin() + lastPhase + 1, 0.0);
  }
  double peaks() const { return peaksUpTo(countOf(byPhase) - 1); }
};

/// Carries the sums of every point from one phase's pass to the next. A pass reads and writes each
/// point in turn. With one phase there is nothing to carry, and nothing is held.
class STORER {
 public:
  STORER(int pointCount, int phaseCount, int variableCount);

  /// Goes back to the first point.
  void STORER_REWIND();

  /// The first phase has no use for stored derivatives, and nothing uses those of the last.
  enum class Derivatives { kCarried, kLeftOut };

  void read(PointSums& sums, Derivatives derivatives = Derivatives::kCarried);

  /// Stores the point that was read last and moves on.
  void write(const PointSums& sums, Derivatives derivatives = Derivatives::kCarried);

 private:
  std::size_t valuesPerPoint_ = 0;
  std::vector<Real> values_;
  std::size_t next_ = 0;
  bool expectRead_ = true;
};

}  // namespace talvex
