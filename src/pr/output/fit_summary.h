#pragma once

#include <span>

#include "pr/model/observed_intensities.h"

namespace talvex {

/// The sums over the fitted points of a source, or of all sources.
struct ProfileSums {
  int count = 0;
  double weightedSquares = 0;  ///< of observed minus calculated
  double differences = 0;
  double observed = 0;
  double aboveBackground = 0;
  double weightedObservedSquares = 0;
  double weightedSquaresAboveBackground = 0;

  void add(double observedValue, double calculated, double background, double weight);
  ProfileSums& operator+=(const ProfileSums& other);
};

/// How well the calculation fits.
namespace GOF {

/// Lists the observed and calculated intensity of each reflection.
void listIntensities(const Phase& phase, std::span<const ObservedIntensity> intensities,
                     Listing& listing);

/// Lists the intensity R factors of a phase that has refined atoms.
void listIntensityFactors(const Run& run, int phase,
                          std::span<const ObservedIntensity> intensities);

/// Lists and shows the profile R factors and chi squared of each source and of all together.
void listProfileFactors(std::span<const ProfileSums> bySource, int basicCount, Listing& listing);

}  // namespace GOF

/// The sums over all sources, from which the least squares takes its chi squared.
ProfileSums ESDFIX(std::span<const ProfileSums> bySource);

}  // namespace talvex
