#pragma once

#include <vector>

#include "lib/numerics/real.h"

namespace talvex {

/// In the order of the codes TF, CN, LX, SR and ED of the L SORC card.
enum class SourceType {
  kUnknown,
  kTimeOfFlight,
  kNeutron,
  kLabXray,
  kSynchrotron,
  kEnergyDispersive,
};

/// How a source measures. Its abscissa is the time of flight in microseconds, or 2 theta in
/// degrees.
struct Instrument {
  SourceType type = SourceType::kUnknown;
  Real minimum = 0;
  Real maximum = 0;               ///< 0 sets no upper limit to the reflections
  Real step = 0;                  ///< for time of flight, a fraction of the time
  std::vector<Real> wavelengths;  ///< of an X-ray source: K alpha 1, then K alpha 2
  double twoSinTheta = 0;         ///< of a time-of-flight detector bank

  /// Is `x` within the range of the reflections, where a point can have peaks of its own?
  bool holds(double x) const { return x >= minimum && (maximum == 0 || x <= maximum); }

  /// Only neutrons see magnetic moments.
  bool usesNeutrons() const {
    return type == SourceType::kTimeOfFlight || type == SourceType::kNeutron;
  }
};

}  // namespace talvex
