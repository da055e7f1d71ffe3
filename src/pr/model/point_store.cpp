/*
 * Keeps one record of equal length per point in a flat array: the background, the peaks of each
 * phase, then the derivatives by variable. A pass rewinds, then reads and writes each point's
 * record in turn; only the write moves on. The two calls must alternate, which is checked even
 * when nothing is held.
 */
#include "pr/model/point_store.h"

#include "lib/io/fields.h"
#include "pr/model/large_array.h"

namespace talvex {

namespace {

template <class From, class To>
void convert(const From* from, std::size_t count, To* to) {
#pragma GCC unroll 4
  for (std::size_t i = 0; i < count; ++i) to[i] = static_cast<To>(from[i]);
}

/// The number of values that the store holds for each point.
std::size_t valuesPerPoint(int pointCount, int phaseCount, int variableCount) {
  // Zero makes the array empty, and read and write then do no more than check their order.
  if (phaseCount < 2) return 0;
  // With 3 phases and 20 variables, 1 + 3 + 20 = 24 values.
  const std::size_t count = 1 + phaseCount + variableCount;
  // The one limit that a user can meet, so it says what to change.
  if (count * pointCount > kMaxArrayBytes / sizeof(Real)) {
    throw RunStopped(std::string(kNoMemory) + " for the sums of" + field::roomyI(pointCount, 8) +
                     " points, each with 1 background," + field::roomyI(phaseCount, 2) +
                     " phases and" + field::roomyI(variableCount, 4) + " variables, more than" +
                     field::roomyI(kMaxArrayBytes / sizeof(Real), 10) +
                     " in all: use fewer points, phases or variables");
  }
  return count;
}

}  // namespace

// The size of `values_` uses `valuesPerPoint_`, which must therefore stay declared before it.
STORER::STORER(int pointCount, int phaseCount, int variableCount)
    : valuesPerPoint_(valuesPerPoint(pointCount, phaseCount, variableCount)),
      values_(largeArray<Real>(valuesPerPoint_ * pointCount)) {}

void STORER::STORER_REWIND() {
  next_ = 0;
  expectRead_ = true;
}

void STORER::read(PointSums& sums, Derivatives derivatives) {
  if (!expectRead_) throw RunStopped(" Error in storer, was expecting a read");
  expectRead_ = false;
  if (values_.empty()) return;
  const Real* stored = &values_[next_];
  sums.background = *stored++;
  for (double& peaks : sums.byPhase) peaks = *stored++;
  // `byVariable` is left as the caller had it.
  if (derivatives == Derivatives::kLeftOut) return;
  convert(stored, sums.byVariable.size(), sums.byVariable.data());
}

void STORER::write(const PointSums& sums, Derivatives derivatives) {
  if (expectRead_) throw RunStopped(" Error in storer, expecting a write");
  expectRead_ = true;
  if (values_.empty()) return;
  Real* stored = &values_[next_];
  *stored++ = static_cast<Real>(sums.background);
  for (const double peaks : sums.byPhase) *stored++ = static_cast<Real>(peaks);
  if (derivatives == Derivatives::kCarried) {
    convert(sums.byVariable.data(), sums.byVariable.size(), stored);
  }
  // Steps over the whole record even if the derivatives were left out, so that point n starts at n
  // times the record length.
  next_ += valuesPerPoint_;
}

}  // namespace talvex
