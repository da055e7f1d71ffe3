#pragma once

#include <span>
#include <vector>

#include "pr/model/calculated_profile.h"

namespace talvex {

/// A reflection's intensity as calculated, and as its share of the observed counts gives it.
struct ObservedIntensity {
  bool reached = false;  ///< its window held a point that was fitted
  double calculated = 0;
  double countSum = 0;    ///< its share of the counts
  double profileSum = 0;  ///< the counts that an intensity of 1 would have given
  /// The sum of weight times the square of those counts: the diagonal of the normal matrix of the
  /// intensity, as a least-squares fit of this profile would have it.
  double information = 0;

  bool measured() const { return profileSum != 0; }
  double observed() const { return countSum / profileSum; }
  /// At the fixed point of the sharing the observed intensity is the one that fits the counts best,
  /// and its esd is that of a least-squares intensity with the rest of the pattern held.
  double esd() const { return information > 0 ? 1 / std::sqrt(information) : 0; }
};

/// Stores an intensity that was found outside the ordinary least squares, if it is finite.
void setIntensity(Reflection& reflection, double value, double esd);

/// Shares one observation among the reflections that make it, in proportion to what each gives to
/// `background` plus `peaks`. `intensities` has an entry for every reflection of the phase.
void shareObservation(std::span<const Contribution> contributions, double observed, double weight,
                      double background, double peaks, std::span<ObservedIntensity> intensities);

/// Gives the esds the goodness of fit, as the least squares gives it to its own: their variances
/// are multiplied by `chiSquared`, unless that is not positive.
void scaleEsds(std::span<ObservedIntensity> intensities, double chiSquared);

/// Will the phase take intensities from the observed counts at the end of its pass?
bool takesObservedIntensities(const Phase& phase, bool firstCycle);

/// Gives a phase without a structure what its type takes from the observed counts.
void takeObservedIntensities(Phase& phase, std::span<const ObservedIntensity> intensities,
                             bool firstCycle);

}  // namespace talvex
