#include "pr/model/observed_intensities.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "lib/io/fields.h"
#include "pr/extraction/overlap_groups.h"
#include "pr/setup/reflection_list.h"

namespace talvex {
namespace {

/// In esds. The sharing multiplies an intensity, so one that reached 0 could never come back.
constexpr double kLowestLeBailIntensity = 1e-5;

/// The couplings that a row of the normal matrix holds at most, so that the matrix of the largest
/// list stays within a table's limit. Couplings further apart are left out.
constexpr int kTallestRow = 1000;

/// The share of its own information below which an intensity is taken as made by those before it.
constexpr double kIndistinguishable = 1e-6;

/// For each reflection of the phase, the first of those before it whose window overlaps its own.
std::vector<int> firstOverlapping(const Phase& phase) {
  std::vector<int> firstColumns(phase.reflections.size());
  std::iota(firstColumns.begin(), firstColumns.end(), 0);
  for (int source = 0; source < countOf(phase.sources); ++source) {
    const int offset = phase.sources[source].firstReflection;
    forEachOverlap(reflectionsIn(phase, source), [&](int one, int other) {
      const int column = std::min(one, other) + offset;
      const int row = std::max(one, other) + offset;
      if (row - column < kTallestRow) firstColumns[row] = std::min(firstColumns[row], column);
    });
  }
  return firstColumns;
}

}  // namespace

IntensityNormalMatrix::IntensityNormalMatrix(const Phase& phase)
    : matrix_(firstOverlapping(phase)) {}

void IntensityNormalMatrix::add(std::span<const Contribution> contributions, double weight) {
  if (!(weight > 0)) return;
  for (auto one = contributions.begin(); one != contributions.end(); ++one) {
    const double weighted = weight * one->perIntensity;
    matrix_(one->reflection, one->reflection) += weighted * one->perIntensity;
    for (auto other = one + 1; other != contributions.end(); ++other) {
      const int row = std::max(one->reflection, other->reflection);
      const int column = std::min(one->reflection, other->reflection);
      if (column >= matrix_.firstColumn(row))
        matrix_(row, column) += weighted * other->perIntensity;
    }
  }
}

void IntensityNormalMatrix::freeOverlaps(std::span<ObservedIntensity> intensities) {
  const std::vector<double> variances = intensityVariances(matrix_);
  for (int r = 0; r < countOf(variances); ++r) {
    intensities[r].freedInformation = variances[r] > 0 ? 1 / variances[r] : 0;
  }
}

std::vector<double> intensityVariances(SkylineMatrix& normal) {
  const int order = normal.order();
  // Before the factor overwrites them: each intensity's own information, and the one before it
  // whose peak is most like its own, which is the partner that it cannot be parted from.
  std::vector<double> diagonal(order);
  std::vector<int> partners(order, -1);
  for (int i = 0; i < order; ++i) {
    diagonal[i] = normal(i, i);
    double likest = 0;
    for (int j = normal.firstColumn(i); j < i; ++j) {
      if (!(diagonal[j] > 0)) continue;
      const double likeness = square(normal(i, j)) / diagonal[j];
      if (likeness > likest) {
        likest = likeness;
        partners[i] = j;
      }
    }
  }
  const std::vector<bool> held = factorHoldingDependent(normal, kIndistinguishable);
  std::vector<double> variances = invertWithinRows(normal);
  // Each variance as a multiple of that of its peak alone, 1 / diagonal.
  std::vector<double> relative(order, 1);
  for (int i = 0; i < order; ++i) {
    if (!(diagonal[i] > 0)) {
      variances[i] = 0;
      continue;
    }
    // The factor held an intensity that those before it make, and so freed its partner with it
    // held. The two have (nearly) the same peak, so with the partner held this one's variance
    // is the partner's, in proportion to its own peak.
    if (held[i]) {
      relative[i] = partners[i] >= 0 ? relative[partners[i]] : 1;
    } else {
      relative[i] = variances[i] * diagonal[i];
    }
    // Where peaks lie so close that the matrix is singular but for rounding, the variance would
    // follow the rounding; it is held to the most that the test of dependence lets through.
    relative[i] = std::min(relative[i], 1 / kIndistinguishable);
    variances[i] = relative[i] / diagonal[i];
  }
  return variances;
}

void setIntensity(Reflection& reflection, double value, double esd) {
  if (!fitsReal(value) || !fitsReal(esd)) {
    stopRun("refinement has diverged: the intensity of reflection" +
            field::eachF(reflection.indices, 8, 2) + " is not finite");
  }
  reflection.intensity.value = static_cast<Real>(value);
  reflection.intensity.esd = static_cast<Real>(esd);
}

void shareObservation(std::span<const Contribution> contributions, double observed, double weight,
                      double background, double peaks, std::span<ObservedIntensity> intensities) {
  const double calculated = background + peaks;
  const double perCount = calculated != 0 ? 1 / calculated : 0;
  for (const Contribution& contribution : contributions) {
    ObservedIntensity& intensity = intensities[contribution.reflection];
    intensity.reached = true;
    intensity.calculated = contribution.intensity;
    intensity.profileSum += contribution.perIntensity;
    if (weight > 0) intensity.ownInformation += weight * square(contribution.perIntensity);
    if (TESTOV(contribution.counts(), peaks)) continue;
    intensity.countSum += contribution.counts() * perCount * observed;
  }
}

void scaleEsds(std::span<ObservedIntensity> intensities, double chiSquared) {
  if (!(chiSquared > 0)) return;
  for (ObservedIntensity& intensity : intensities) {
    intensity.ownInformation /= chiSquared;
    if (intensity.freedInformation) *intensity.freedInformation /= chiSquared;
  }
}

bool takesObservedIntensities(const Phase& phase, bool firstCycle) {
  const bool seeded =
      phase.is(RefinementType::kCAIL) || (phase.is(RefinementType::kAPES) && phase.needsSeeding);
  return phase.is(RefinementType::kLEBI) || (firstCycle && seeded);
}

void takeObservedIntensities(Phase& phase, std::span<const ObservedIntensity> intensities,
                             bool firstCycle) {
  if (!phase.iteratesIntensities() && !takesObservedIntensities(phase, firstCycle)) return;
  for (int r = 0; r < countOf(phase.reflections); ++r) {
    const ObservedIntensity& found = intensities[r];
    Reflection& reflection = phase.reflections[r];
    Refinable& intensity = reflection.intensity;
    if (phase.is(RefinementType::kCAIL)) {
      // A refined intensity is about to get a shift that was worked out from its present value.
      if (intensity.refined()) continue;
      intensity.value = intensity.esd = 0;
    }
    if (!found.measured()) continue;
    double value = found.observed();
    // Of its peak alone, so that the floor is the same whether this cycle's esds are seen or not.
    if (phase.is(RefinementType::kLEBI))
      value = std::max(value, kLowestLeBailIntensity * found.ownEsd());
    if (phase.is(RefinementType::kDILS)) value = intensity.value;
    setIntensity(reflection, value, found.esd());
  }
}

}  // namespace talvex
