#pragma once

#include <span>
#include <vector>

#include "lib/lsq/normal_matrix.h"
#include "lib/numerics/skyline_matrix.h"
#include "pr/model/calculated_profile.h"

namespace talvex {

/// Damped least squares for the intensities of a DILS phase, the only phase of its run.
///
/// The unknowns are the intensities of the first source's reflections, then the basic variables.
/// Only reflections that overlap are coupled, so the matrix is held as a skyline.
class MATDIL {
 public:
  /// Reads the X DILS card and sizes the matrix.
  explicit MATDIL(Run& run);

  /// Adds one point to the rows of the intensities that make it.
  void addPoint(std::span<const Contribution> contributions, std::span<const double> byBasic,
                double weight, double difference);

  /// Copies the equations among the basic variables, before their matrix is inverted.
  void takeBasicEquations(const NormalMatrix& dense);

  /// Shifts the intensities, keeping them from going negative, and replaces the shifts of the
  /// basic variables with those that go with them. In the last cycle the esds of the intensities
  /// come from the matrix as the points made it, times the root of `chiSquared`.
  void solve(int observationCount, double chiSquared, std::vector<double>& basicShifts);

  /// Shows the size of the problem and the time that it took.
  void report();

 private:
  /// The numbers of the X DILS card.
  struct Damping {
    double intensityPenalty = 0;  ///< weight of the sum of squared intensities beside chi squared
    double diagonal = 0.1;
    double extraAtZero = 1;
  };

  static Damping readDamping(const CardSection& cards, Listing& listing);
  void MATDILOUT() const;
  std::vector<double> intensityEsds(double chiSquared) const;
  void addPenalty(int observationCount);
  std::vector<double> dampAndScale();
  std::vector<double> refinedShifts(const SkylineMatrix& undamped,
                                    const std::vector<double>& inverseScales);
  double intensity(int k) const { return reflections_[k].intensity.value; }

  Run& run_;
  std::vector<Reflection>& reflections_;
  const int intensityCount_;
  double secondsSinceReport_;
  const Damping damping_;
  SkylineMatrix matrix_;
  std::vector<double> rightHandSide_;
  double solvingSeconds_ = 0;
  int corrections_ = 0;
};

}  // namespace talvex
