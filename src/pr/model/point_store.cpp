#include "pr/model/point_store.h"

#include <algorithm>
#include <numeric>

#include "pr/model/large_array.h"

namespace talvex {

double PointSums::peaksUpTo(int lastPhase) const {
  return std::accumulate(byPhase.begin(), byPhase.begin() + lastPhase + 1, 0.0);
}

STORER::STORER(int pointCount, int phaseCount, int variableCount)
    : valuesPerPoint_(phaseCount > 1 ? 1 + phaseCount + variableCount : 0),
      values_(largeArray<Real>(valuesPerPoint_ * pointCount)) {}

void STORER::STORER_REWIND() {
  next_ = 0;
  expectRead_ = true;
}

void STORER::read(PointSums& sums) {
  if (!expectRead_) throw RunStopped(" Error in storer, was expecting a read");
  expectRead_ = false;
  if (values_.empty()) return;
  const Real* stored = &values_[next_];
  sums.background = *stored++;
  std::copy_n(stored, sums.byPhase.size(), sums.byPhase.begin());
  std::copy_n(stored + sums.byPhase.size(), sums.byVariable.size(), sums.byVariable.begin());
}

void STORER::write(const PointSums& sums) {
  if (expectRead_) throw RunStopped(" Error in storer, expecting a write");
  expectRead_ = true;
  if (values_.empty()) return;
  Real* stored = &values_[next_];
  *stored++ = static_cast<Real>(sums.background);
  stored = std::copy(sums.byPhase.begin(), sums.byPhase.end(), stored);
  std::copy(sums.byVariable.begin(), sums.byVariable.end(), stored);
  next_ += valuesPerPoint_;
}

}  // namespace talvex
