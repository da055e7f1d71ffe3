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
  double esdSum = 0;      ///< its share of their esds
  double profileSum = 0;  ///< the counts that an intensity of 1 would have given

  bool measured() const { return profileSum != 0; }
  double observed() const { return countSum / profileSum; }
  double esd() const { return std::abs(esdSum / profileSum); }
};

/// Stores an intensity that was found outside the ordinary least squares, if it is finite.
void setIntensity(Reflection& reflection, double value, double esd);

/// Shares one observation among the reflections that make it, in proportion to what each gives to
/// `background` plus `peaks`. `intensities` has an entry for every reflection of the phase.
void shareObservation(std::span<const Contribution> contributions, double observed, double weight,
                      double background, double peaks, std::span<ObservedIntensity> intensities);

/// Will the phase take intensities from the observed counts at the end of its pass?
bool takesObservedIntensities(const Phase& phase, bool firstCycle);

/// Gives a phase without a structure what its type takes from the observed counts.
void takeObservedIntensities(Phase& phase, std::span<const ObservedIntensity> intensities,
                             bool firstCycle);

}  // namespace talvex
