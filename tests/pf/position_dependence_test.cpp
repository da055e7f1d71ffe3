#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/derivative_check.h"
#include "support/flight_cards.h"

namespace talvex {
namespace {

constexpr SourceType kNeutron = SourceType::kNeutron;
constexpr SourceType kXray = SourceType::kLabXray;
constexpr SourceType kFlight = SourceType::kTimeOfFlight;

struct Case {
  std::string name;
  SourceType source;
  int number;
  PeakCards cards;
  double position;
};

// Widths at constant wavelength follow the Bragg angle, and CANI the time of flight, so a zero
// point moves more than the peak. A shape's derivative by its position, with the parameters
// moving as `byPosition` says, must then be that of the peak recomputed where it has moved.
const Case kCases[] = {
    {"Neutron1", kNeutron, 1, {{36, 0.03, -0.035, 0.036}}, 130},
    {"Neutron3", kNeutron, 3, {{9, 0.1, 0.5, 0.12}, {12, 0.006, 0.003}, {1, 0.07}, {0, -0.03}}, 40},
    {"Neutron3High",
     kNeutron,
     3,
     {{9, 0.1, 0.5, 0.12}, {12, 0.006, 0.003}, {1, 0.07}, {0, 0.03}},
     140},
    {"Neutron4", kNeutron, 4, {{25, 0.09, -0.1, 0.11}, {60, 0.03, 0.05}, {0, 0.03}, {0, 0.07}}, 35},
    {"Neutron5",
     kNeutron,
     5,
     {{50, 0.2, 0.05}, {40, 0.4, 0.1}, {0, 0.03}, {0, 0.05}, {0, 0.6}},
     120},
    {"Xray1", kXray, 1, {{36, 0.004, -0.002, 0.003}}, 136},
    {"Xray2", kXray, 2, {{25, 0.004, -0.002, 0.002}, {50, 0.05, 0.04}}, 110},
    {"Flight3", kFlight, 3, flightCards(3), 11000},
};

class PositionDependence : public testing::TestWithParam<Case> {};

TEST_P(PositionDependence, IsTheDerivativeOfThePeakRecomputedWhereItHasMoved) {
  const Case& row = GetParam();
  PeakBench bench(row.source, row.number, row.cards, row.position);
  bench.prepare();
  const Window window = bench.window();
  const PeakCentre centre = bench.peak.centre;
  std::vector<double> points;
  for (int i = 1; i < 40; ++i) points.push_back(window.low + (window.high - window.low) * i / 40);

  std::vector<double> analytic;
  const PeakParameters& parameters = bench.prepared.parameters;
  for (const double x : points) {
    const PeakValue value = bench.at(x);
    double total = value.byPosition;
    for (int p = 0; p < kMaxPeakParameters; ++p) {
      total += value.byParameter[p] * parameters.byPosition[p];
    }
    analytic.push_back(total);
  }
  const double width = window.high - window.low;
  double shift = 0;
  const auto moved = [&] {
    // As a zero point moves it: both lines alike, and nothing else.
    bench.peak.centre = centre;
    bench.peak.centre.position += shift;
    if (centre.alpha2) bench.peak.centre.alpha2 = *centre.alpha2 + shift;
    bench.prepare();
    std::vector<double> values;
    for (const double x : points) values.push_back(bench.at(x).value);
    return values;
  };
  EXPECT_TRUE(matchesDifferences(analytic, shift, 1e-5 * width, moved, 2e-4));
}

INSTANTIATE_TEST_SUITE_P(, PositionDependence, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace talvex

namespace talvex {
namespace {

// In time of flight the widths follow the wavelength of the reflection, and type 8 its spacing,
// which is in proportion to it. `byWavelength` must be the rate at which the parameters of each
// type change as the wavelength changes, everything else held.
class WavelengthDependence : public testing::TestWithParam<int> {};

TEST_P(WavelengthDependence, IsTheRateOfTheParametersRecomputedAtAnotherWavelength) {
  PeakBench bench(kFlight, GetParam(), flightCards(GetParam()), 11000);
  // As a cell of the pair's own would move it.
  bench.peak.centre.wavelengthByPosition = 1 / (TOFCON * PeakBench::kFlightPath);
  const PeakParameters parameters = bench.shape->parameters(bench.setting(), bench.peak);
  const double wavelength = bench.peak.centre.wavelength;
  const double step = 1e-5 * wavelength;
  const auto at = [&](double moved) {
    Peak peak = bench.peak;
    peak.centre.wavelength = moved;
    peak.centre.dStar = bench.instrument.twoSinTheta / moved;
    return bench.shape->parameters(bench.setting(), peak).value;
  };
  const auto above = at(wavelength + step);
  const auto below = at(wavelength - step);
  for (int p = 0; p < kMaxPeakParameters; ++p) {
    SCOPED_TRACE(p);
    const double rate = (above[p] - below[p]) / (2 * step);
    EXPECT_NEAR(parameters.byWavelength[p], rate, 1e-6 * (std::abs(rate) + parameters.value[p]));
  }
}

INSTANTIATE_TEST_SUITE_P(, WavelengthDependence, testing::Values(1, 2, 3, 4, 5, 6, 8, 12, 92));

}  // namespace
}  // namespace talvex
