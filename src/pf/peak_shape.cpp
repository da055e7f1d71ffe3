/*
 * Maps a source type and function number to a newly made shape that the caller owns, leaving
 * time-of-flight numbers entirely to `timeOfFlightShape`.
 */
#include "pf/peak_shape.h"

#include "pf/axial_fourier_peak.h"
#include "pf/gaussian_peak.h"
#include "pf/pseudo_voigt_peak.h"
#include "pf/time_of_flight_peaks.h"
#include "pf/two_lorentzian_peak.h"
#include "pf/xray_peaks.h"

namespace talvex {

std::unique_ptr<PeakShape> PFXX(SourceType source, int number) {
  if (source == SourceType::kTimeOfFlight) return timeOfFlightShape(number);
  if (source == SourceType::kNeutron) {
    if (number == 1) return std::make_unique<PFCN01>();
    if (number == 3) return std::make_unique<PFCN03>();
    if (number == 4) return std::make_unique<PFCN04>();
    if (number == 5) return std::make_unique<PFCN05>();
  } else if (source == SourceType::kLabXray) {
    if (number == 1) return std::make_unique<PFLX01>();
    if (number == 2) return std::make_unique<PFLX02>();
  }
  // Numbers without a branch end here, such as 2 for neutrons or 3 for kLabXray, so callers must
  // test for null.
  return nullptr;
}

}  // namespace talvex
