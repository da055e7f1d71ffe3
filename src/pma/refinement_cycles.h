#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/lsq/constraint_observations.h"
#include "lib/lsq/normal_matrix.h"
#include "pr/extraction/damped_intensities.h"
#include "pr/model/calculated_profile.h"
#include "pr/model/observed_intensities.h"
#include "pr/model/point_store.h"
#include "pr/output/cycle_files.h"
#include "pr/output/fit_summary.h"

namespace talvex {

/// The cycles of a run that has been set up: cycle by cycle, phase by phase, point by point.
class RefinementCycles {
 public:
  explicit RefinementCycles(Run& run);

  /// Runs them all. Returns the inverse matrix of the last, unless that only calculated.
  std::optional<NormalMatrix> runAll();

  /// Why the run must end with an error although its files have been written: the shifts of its
  /// last cycle left a model that no cycle could go on from, and were taken back. None when the
  /// run went well.
  const std::optional<std::string>& stopReason() const { return stopReason_; }

 private:
  void ARE_WE_DONE_YET();
  void runCycle();
  void lookAheadToLaterPhases();
  void passOverPoints(int phase);
  void passOverSource(int phase, int source, std::span<ObservedIntensity> intensities,
                      IntensityNormalMatrix* overlaps);
  void addObservation(const ObservationRecord& point, double calculated, const CALPRD& profile);
  void addSlackConstraints(int phase);
  double combineChiSquared();
  void solveAndShift(double esdFactor);
  void withdrawShifts(const std::string& reason);

  Run& run_;
  RunControl& control_;
  STORER store_;
  PointSums sums_;
  std::vector<double> byBasic_;
  CycleOutput output_;
  PossiblePeaks possiblePeaks_;  ///< what the next cycle will meet of the shifted widths
  GEOMLS geometry_;
  std::optional<MATDIL> damped_;
  const bool sparse_;  ///< most variables are intensities, of which a point feels few
  std::vector<SharedStructureFactors> sharedFactors_;  ///< by phase

  std::optional<NormalMatrix> matrix_;  ///< none in a cycle that only calculates
  std::vector<ProfileSums> fit_;        ///< by source
  bool startsExtraction_ = false;       ///< intensities are getting their starting values
  std::optional<double> largestShift_;  ///< in esds, of the previous cycle; none before one shifts
  double chiSquared_ = 1;               ///< of the profile, in the latest cycle that has one
  /// The refined-values lines of the latest cycle whose shifts stood, and whether the file has
  /// them.
  std::vector<std::string> latestValues_;
  bool latestValuesWritten_ = false;
  std::optional<std::string> stopReason_;
};

}  // namespace talvex
