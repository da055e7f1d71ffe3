#pragma once

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "lib/numerics/skyline_matrix.h"
#include "pr/model/calculated_profile.h"

namespace talvex {

/// The esd that the reciprocal of a variance gives, 0 for none.
inline double esdOfInformation(double information) {
  return information > 0 ? 1 / std::sqrt(information) : 0;
}

/// A reflection's intensity as calculated, and as its share of the observed counts gives it.
struct ObservedIntensity {
  bool reached = false;  ///< its window held a point that was fitted
  double calculated = 0;
  double countSum = 0;    ///< its share of the counts
  double profileSum = 0;  ///< the counts that an intensity of 1 would have given
  /// The reciprocal of the variance of the intensity with the rest of the pattern held: the sum of
  /// weight times the square of the counts for an intensity of 1, the diagonal of the normal matrix
  /// of the intensity as a least-squares fit of this profile would have it. Chi squared scales it.
  double ownInformation = 0;
  /// The same with the reflections that overlap it free, once an IntensityNormalMatrix has freed
  /// them; it is then the one that the esd tells.
  std::optional<double> freedInformation;

  bool measured() const { return profileSum != 0; }
  double observed() const { return countSum / profileSum; }
  /// At the fixed point of the sharing the observed intensity is the one that fits the counts best,
  /// and its esd is that of a least-squares intensity with the rest of the pattern held: all of it,
  /// or all but the reflections that overlap it, once an IntensityNormalMatrix has freed them.
  double esd() const { return esdOfInformation(freedInformation.value_or(ownInformation)); }
  /// That of its peak alone, the same whether the overlaps were freed or not.
  double ownEsd() const { return esdOfInformation(ownInformation); }
};

/// Stores an intensity that was found outside the ordinary least squares, if it is finite.
void setIntensity(Reflection& reflection, double value, double esd);

/// Shares one observation among the reflections that make it, in proportion to what each gives to
/// `background` plus `peaks`. `intensities` has an entry for every reflection of the phase.
void shareObservation(std::span<const Contribution> contributions, double observed, double weight,
                      double background, double peaks, std::span<ObservedIntensity> intensities);

/// The normal matrix of the intensities of a phase alone, as least squares on its profile would
/// have it with every other parameter held: for every two reflections whose windows share points,
/// the sum over those points of the weight times the counts that each gives for an intensity of 1.
class IntensityNormalMatrix {
 public:
  explicit IntensityNormalMatrix(const Phase& phase);

  /// Adds one point. Allocates nothing.
  void add(std::span<const Contribution> contributions, double weight);

  /// Gives each intensity the information that least squares would, with the reflections that
  /// share its points free beside it, in place of that of its own peak alone.
  void freeOverlaps(std::span<ObservedIntensity> intensities);

 private:
  SkylineMatrix matrix_;
};

/// The diagonal of the inverse of the normal matrix of the intensities, its first `count` rows:
/// their variances, with chi squared 1, in a fit of them all together. An intensity whose profile
/// those before it already make, to within rounding, cannot be parted from them: it and the one
/// before it whose peak is most like its own each have the variance that least squares gives with
/// the other held and the rest free. No variance passes a million times that of its peak alone,
/// where the matrix is singular but for rounding. One without information has 0. Needs a copy of
/// the rows.
std::vector<double> intensityVariances(const SkylineMatrix& normal, int count);

/// Gives the esds the goodness of fit, as the least squares gives it to its own: their variances
/// are multiplied by `chiSquared`, unless that is not positive.
void scaleEsds(std::span<ObservedIntensity> intensities, double chiSquared);

/// Will the phase take intensities from the observed counts at the end of its pass?
bool takesObservedIntensities(const Phase& phase, bool firstCycle);

/// Gives a phase without a structure what its type takes from the observed counts.
void takeObservedIntensities(Phase& phase, std::span<const ObservedIntensity> intensities,
                             bool firstCycle);

}  // namespace talvex
