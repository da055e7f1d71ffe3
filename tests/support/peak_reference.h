/*
 * Builds a reference curve for a peak from the same parameters that the shape under test computes,
 * so that the two can be compared. The parameters are computed once from the bench's setting and
 * peak; source and number then decide what each entry means and which physics functions combine
 * them. The returned callable takes an offset from the peak's position, not an absolute one.
 */
#pragma once

#include "support/peak_bench.h"
#include "support/peak_physics.h"

namespace talvex {

/// What the physics makes of the parameters that the shape of this number works out for the bench's
/// reflection, as a function of the distance from its position.
inline physics::Profile physicalProfile(SourceType source, int number, const PeakBench& bench) {
  // Function 92 stands for function 2 at the reflection's own parameters.
  const auto shape = number == 92 ? PFXX(SourceType::kTimeOfFlight, 2) : PFXX(source, number);
  const auto p = shape->parameters(bench.setting(), bench.peak).value;
  const double twoTheta = bench.peak.centre.position;
  if (source == SourceType::kNeutron) {
    switch (number) {
      case 1:
        // The entry is squared, so 0.04 gives a width of 0.2.
        return [s = std::sqrt(p[0])](double x) { return physics::gaussian(x, s); };
      case 3:
        return physics::axiallyDivergent(physics::voigt(p[0], p[1]), twoTheta, p[2], p[3]);
      case 4:
        return physics::fingerCoxJephcoat(physics::pseudoVoigt(p[0], p[1]), twoTheta, p[2], p[3]);
      default: {
        // Capturing by reference is sound only because both calls finish before the return; the
        // returned lambda owns their results.
        const auto asymmetric = [&](double width) {
          return physics::fingerCoxJephcoat(physics::lorentzianLine(width), twoTheta, p[2], p[3]);
        };
        // The weights sum to 1: m = 0.25 gives a quarter of the first line and three quarters of
        // the second.
        return [first = asymmetric(p[0]), second = asymmetric(p[1]), m = p[4]](double x) {
          return m * first(x) + (1 - m) * second(x);
        };
      }
    }
  }
  if (source == SourceType::kLabXray) {
    const double splitting = bench.peak.centre.alpha2.value() - twoTheta;
    const double sigma = std::sqrt(p[0]);
    if (number == 1) {
      return physics::doublet(physics::gaussianLine(sigma).profile, splitting);
    }
    return physics::doublet(physics::voigt(sigma, p[1]).profile, splitting);
  }
  physics::FlightWidths widths{p[0], p[1], p[2], p[3], p[4]};
  switch (number) {
    case 1:
      widths.lorentzian = 0;
      return physics::twoDecaysAndLorentzian(widths);
    case 3:
      return physics::withRamp(widths, p[5]);
    case 4:
      return physics::pulse(widths, p[5], p[0]);
    case 5:
      return physics::twoComponents(widths, p[5], p[6], p[7]);
    case 8:
      widths.lorentzian = p[4] + p[5];
      return physics::twoDecaysAndLorentzian(widths);
    case 12:
      if (bench.peak.satellite) {
        widths.sigma = p[5];
        widths.lorentzian = p[6];
      }
      return physics::twoDecaysAndLorentzian(widths);
    // Number 92 arrives here too, since only the shape was swapped for 2.
    default:
      return physics::twoDecaysAndLorentzian(widths);
  }
}

}  // namespace talvex
