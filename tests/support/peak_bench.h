/*
 * Sets up one peak with its shape, instrument and cell, so that its profile can be evaluated
 * without a whole run. The constructor fills the parameter table, then places the peak. Call
 * `prepare` before `at`, which evaluates from `prepared`, and again after moving the peak.
 */
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "pf/peak_shape.h"

namespace talvex {

/// The numbers of the L PKFN cards of a shape, in the order of its parameters: each a tolerance
/// and then the coefficients.
using PeakCards = std::vector<std::vector<Real>>;

/// One peak of one shape, as phase 2 would have it in source 3.
struct PeakBench {
  static constexpr Real kWavelength = 1.5405F;
  static constexpr Real kAlpha2Wavelength = 1.5443F;
  static constexpr Real kFlightPath = 20;

  PeakBench(SourceType source, int number, const PeakCards& cards, double position)
      : shape(PFXX(source, number)), placing(PCXX(source, 1)) {
    for (const std::vector<Real>& card : cards) {
      PeakFunctionTable::Parameter& parameter = table.parameters.emplace_back();
      // A card needs at least its tolerance: {3, 2, 0.6} gives tolerance 3 and coefficients 2 and
      // 0.6.
      parameter.tolerance = card[0];
      for (int j = 1; j < countOf(card); ++j) parameter.coefficients.push_back({card[j]});
    }
    peak.indices = {1, 2, 3};
    if (source == SourceType::kTimeOfFlight) {
      instrument = {source, 5000, 30000, 0.001F, {}, 1.9};
      centre.coefficients = {{kFlightPath}, {0}};
      // Here `position` is a time, proportional to d, so it divides; `instrument` and `centre`
      // must be set first, as `placeAt` uses both.
      placeAt(instrument.twoSinTheta * TOFCON * kFlightPath / position);
    } else {
      instrument = {source, 10, 160, 0.05F, {kWavelength, kAlpha2Wavelength}};
      centre.coefficients = {{kWavelength}};
      // Bragg's law with `position` as 2 theta in degrees: 60 gives 2 sin 30 / 1.5405, about
      // 0.649.
      placeAt(2 * std::sin(RADIAN(position / 2)) / kWavelength);
    }
  }

  /// Moves the peak by scaling a cubic cell.
  void placeAt(double dStar) {
    // Indices 1, 2, 3 have squared length 14, so the reciprocal side is dStar / 3.742.
    const double side = dStar / std::sqrt(SCALPR(peak.indices, peak.indices));
    cell.reciprocal = cubic(side);
    cell.direct = cubic(1 / side);
    peak.centre = placing->locate(instrument, centre, peak.indices, dStar).value();
  }

  PeakSetting setting() const { return {table, instrument, centre, cell, NFFT, 1, 2}; }
  Window window() const { return shape->window(setting(), peak); }

  void prepare() {
    shape->beginPass(setting());
    shape->prepare(setting(), peak, prepared);
  }

  PeakValue at(double x) const { return shape->evaluate(prepared, x); }

  std::unique_ptr<PeakShape> shape;
  std::unique_ptr<PeakPosition> placing;
  PeakFunctionTable table;
  Instrument instrument;
  PeakCentreParameters centre;
  CellParameters cell;
  int NFFT = 1;
  Peak peak;
  PreparedPeak prepared;

 private:
  // All angles are right angles, hence the unit sines and the scaled identity.
  static CellShape cubic(double side) {
    CellShape shape;
    shape.side = {side, side, side};
    shape.sine = {1, 1, 1};
    shape.volume = side * side * side;
    shape.products = {square(side), square(side), square(side)};
    shape.toOrthogonal = side * Mat3::identity();
    return shape;
  }
};

}  // namespace talvex
