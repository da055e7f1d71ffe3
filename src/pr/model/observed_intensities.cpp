#include "pr/model/observed_intensities.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"

namespace talvex {
namespace {

/// In esds. The sharing multiplies an intensity, so one that reached 0 could never come back.
constexpr double kLowestLeBailIntensity = 1e-5;

}  // namespace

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
    if (weight > 0) intensity.information += weight * square(contribution.perIntensity);
    if (TESTOV(contribution.counts(), peaks)) continue;
    intensity.countSum += contribution.counts() * perCount * observed;
  }
}

void scaleEsds(std::span<ObservedIntensity> intensities, double chiSquared) {
  if (!(chiSquared > 0)) return;
  for (ObservedIntensity& intensity : intensities) intensity.information /= chiSquared;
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
    if (phase.is(RefinementType::kLEBI))
      value = std::max(value, kLowestLeBailIntensity * found.esd());
    if (phase.is(RefinementType::kDILS)) value = intensity.value;
    setIntensity(reflection, value, found.esd());
  }
}

}  // namespace talvex
