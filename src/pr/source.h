#pragma once

#include <memory>
#include <vector>

#include "lib/lsq/fit_statistics.h"
#include "pr/model/background.h"
#include "pr/model/corrections.h"

namespace talvex {

/// One point of a measured profile.
struct ObservationRecord {
  Real x = 0;
  Real observed = 0;
  Real sigma = 0;  ///< as read
  Real weight = 1;
  bool excluded = false;
};

/// One data set with all that belongs to it whatever the phase.
struct Source {
  Instrument instrument;
  std::unique_ptr<PeakPosition> position;
  /// From L RTYP: 1 read the reflections, 2 generate and save them, 3 generate them. A negative
  /// type keeps those that the space group forbids.
  int reflectionInput = 1;
  int observationLayout = 1;  ///< from L OTYP
  WeightingScheme weighting = WeightingScheme::kFromSigma;
  std::vector<Real> excludedLimits;  ///< low and high end of each region in turn
  double largestSinThetaOverLambda = 0;

  Refinable scale;
  BackgroundModel background;
  MonochromatorParameters monochromator;
  AbsorptionCorrection absorption;

  std::vector<ObservationRecord> points;  ///< the abscissae never descend
};

}  // namespace talvex
