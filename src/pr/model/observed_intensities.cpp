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

/// For each intensity, its own information, and the one before it whose peak is most like its
/// own: the partner that it cannot be parted from, if any.
struct IntensityLikeness {
  std::vector<double> diagonal;
  std::vector<int> partners;

  IntensityLikeness(const SkylineMatrix& normal, int count) : diagonal(count), partners(count, -1) {
    for (int i = 0; i < count; ++i) {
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
  }
};

/// A copy of the first `count` rows of a matrix, which hold nothing of the later ones.
SkylineMatrix leadingRows(const SkylineMatrix& matrix, int count) {
  std::vector<int> firstColumns(count);
  for (int row = 0; row < count; ++row) firstColumns[row] = matrix.firstColumn(row);
  SkylineMatrix leading(std::move(firstColumns));
  std::copy_n(matrix.elements().begin(), leading.elements().size(), leading.elements().begin());
  return leading;
}

/// The leading rows of a matrix, with unknown i moved to `place[i]`.
SkylineMatrix reordered(const SkylineMatrix& matrix, const std::vector<int>& place) {
  const int count = countOf(place);
  const auto forEachElement = [&](auto&& element) {
    for (int i = 0; i < count; ++i) {
      for (int j = matrix.firstColumn(i); j <= i; ++j) {
        if (matrix(i, j) == 0) continue;
        const auto [column, row] = std::minmax(place[i], place[j]);
        element(row, column, matrix(i, j));
      }
    }
  };
  std::vector<int> firstColumns(count);
  std::iota(firstColumns.begin(), firstColumns.end(), 0);
  forEachElement([&](int row, int column, double) {
    firstColumns[row] = std::min(firstColumns[row], column);
  });
  SkylineMatrix result(std::move(firstColumns));
  forEachElement([&](int row, int column, double value) { result(row, column) = value; });
  return result;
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
  const std::vector<double> variances = intensityVariances(matrix_, matrix_.order());
  for (int r = 0; r < countOf(variances); ++r) {
    intensities[r].freedInformation = variances[r] > 0 ? 1 / variances[r] : 0;
  }
}

std::vector<double> intensityVariances(const SkylineMatrix& normal, int count) {
  const IntensityLikeness likeness(normal, count);
  std::vector<bool> held;
  std::vector<double> variances;
  {
    SkylineMatrix factor = leadingRows(normal, count);
    held = factorHoldingDependent(factor, kIndistinguishable);
    variances = invertWithinRows(factor);
  }
  // The factor held each intensity that those before it make, and so gave its partner the variance
  // with it held. Each that was held changes places with its partner, so that a second factor
  // gives it the variance with the partner held.
  std::vector<int> place(count);
  std::iota(place.begin(), place.end(), 0);
  std::vector<int> exchanged;
  for (int i = 0; i < count; ++i) {
    const int partner = likeness.partners[i];
    if (!held[i] || partner < 0 || held[partner] || place[partner] != partner) continue;
    std::swap(place[i], place[partner]);
    exchanged.push_back(i);
  }
  std::vector<bool> found(count);
  for (int i = 0; i < count; ++i) found[i] = !held[i];
  if (!exchanged.empty()) {
    SkylineMatrix factor = reordered(normal, place);
    const std::vector<bool> heldThere = factorHoldingDependent(factor, kIndistinguishable);
    const std::vector<double> there = invertWithinRows(factor);
    for (const int i : exchanged) {
      if (heldThere[place[i]]) continue;
      variances[i] = there[place[i]];
      found[i] = true;
    }
  }

  // Each variance as a multiple of that of its peak alone, 1 / diagonal.
  std::vector<double> relative(count, 1);
  for (int i = 0; i < count; ++i) {
    const double diagonal = likeness.diagonal[i];
    if (!(diagonal > 0)) {
      variances[i] = 0;
      continue;
    }
    // One of three or more that nothing parts: its peak is as good as its partner's, so in
    // proportion to its own peak its variance is the partner's.
    if (!found[i]) {
      const int partner = likeness.partners[i];
      relative[i] = partner >= 0 ? relative[partner] : 1;
    } else {
      relative[i] = variances[i] * diagonal;
    }
    // Where peaks lie so close that the matrix is singular but for rounding, the variance would
    // follow the rounding; it is held to the most that the test of dependence lets through.
    relative[i] = std::min(relative[i], 1 / kIndistinguishable);
    variances[i] = relative[i] / diagonal;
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
