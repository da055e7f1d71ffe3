#include "pf/axial_divergence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/derivative_check.h"
#include "support/peak_physics.h"

namespace talvex {
namespace {

/// One peak: where, how wide and how Lorentzian its line is, and the two heights.
struct Tail {
  std::string name;
  double centre;
  double width;
  double mixing;
  double sample;
  double detector;
};

void PrintTo(const Tail& row, std::ostream* out) { *out << row.name; }

// Both sides of 90 degrees, low and high angles, narrow and broad lines, weak and strong
// divergence, either height the larger, and tails long against the line.
const Tail kTails[] = {
    {"Low", 20, 0.3, 0.4, 0.02, 0.03},
    {"VeryLow", 5, 0.2, 0.6, 0.03, 0.07},
    {"LowNarrowTall", 10, 0.02, 0.5, 0.05, 0.03},
    {"LowLorentzian", 25, 0.4, 1, 0.03, 0.05},
    {"LowGaussianWeak", 40, 0.25, 0, 0.005, 0.008},
    {"NearRightAngle", 87, 0.1, 0.3, 0.04, 0.06},
    {"PastRightAngle", 100, 0.3, 0.4, 0.03, 0.02},
    {"High", 150, 0.6, 0.3, 0.02, 0.03},
    {"HighNarrowTall", 165, 0.03, 0.7, 0.06, 0.04},
    {"HighBroad", 140, 2, 0.5, 0.03, 0.05},
};

class AxialTail : public testing::TestWithParam<Tail> {
 protected:
  AxialTail() { profile.prepare(row.centre, row.mixing, row.width, geometry(), rules); }

  AxialGeometry geometry() const { return {row.sample, row.detector}; }

  /// From the far end of the tail less ten widths to ten widths on the other side.
  std::vector<double> points(int count) const {
    const Window window = withAxialTail({row.centre - 10 * row.width, row.centre + 10 * row.width},
                                        row.centre, geometry());
    std::vector<double> at;
    const double from = std::min(window.low, 2 * row.centre - window.high - 10 * row.width);
    const double to = std::max(window.high, 2 * row.centre - window.low + 10 * row.width);
    for (int i = 0; i <= count; ++i) at.push_back(std::lerp(from, to, i / double(count)));
    return at;
  }

  /// The convolution of the line with the weight of the rays, by adaptive quadrature.
  physics::Profile physics() const {
    const double sigma = row.width / kFwhmPerSigma;
    const double eta = row.mixing;
    const double h = row.width;
    const physics::Line line{[=](double x) {
                               return eta * physics::lorentzian(x, h) +
                                      (1 - eta) * physics::gaussian(x, sigma);
                             },
                             physics::around(0, h / 2), 1 / h};
    return physics::fingerCoxJephcoat(line, row.centre, row.sample, row.detector);
  }

  const Tail& row = GetParam();
  AxialRules rules;
  PROFVAL profile;
};

TEST_P(AxialTail, FollowsItsPhysicsEverywhereAndHoldsTheSameArea) {
  const physics::Profile expected = physics();
  const std::vector<double> at = points(600);
  std::vector<double> wanted;
  for (const double x : at) wanted.push_back(expected(x - row.centre));
  const double height = *std::max_element(wanted.begin(), wanted.end());
  double worst = 0;
  double area = 0;
  double wantedArea = 0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const double value = profile.at(at[i]).value;
    worst = std::max(worst, std::abs(value - wanted[i]));
    area += value;
    wantedArea += wanted[i];
  }
  EXPECT_LE(worst, 3e-5 * height);
  EXPECT_NEAR(area / wantedArea, 1, 1e-5);
}

TEST_P(AxialTail, HasTheDerivativesOfWhatItComputes) {
  const std::vector<double> at = points(80);
  double centre = row.centre;
  double width = row.width;
  double mixing = row.mixing;
  double sample = row.sample;
  double detector = row.detector;
  const auto values = [&] {
    PROFVAL moved;
    moved.prepare(centre, mixing, width, {sample, detector}, rules);
    std::vector<double> out;
    for (const double x : at) out.push_back(moved.at(x).value);
    return out;
  };
  const auto analytic = [&](double PROFVAL::Value::*derivative) {
    std::vector<double> out;
    for (const double x : at) out.push_back(profile.at(x).*derivative);
    return out;
  };
  // The Bragg angle moves the copies and changes their weights; the heights change the weights.
  EXPECT_TRUE(matchesDifferences(analytic(&PROFVAL::Value::byCentre), centre, 1e-6, values, 2e-4));
  EXPECT_TRUE(
      matchesDifferences(analytic(&PROFVAL::Value::byWidth), width, 1e-6 * width, values, 2e-4));
  if (row.mixing > 0 && row.mixing < 1) {
    EXPECT_TRUE(
        matchesDifferences(analytic(&PROFVAL::Value::byMixing), mixing, 1e-6, values, 2e-4));
  }
  // The far end of the tail and the kink move with the heights, and the nodes with them.
  EXPECT_TRUE(matchesDifferences(analytic(&PROFVAL::Value::bySample), sample, 1e-7, values, 2e-4));
  EXPECT_TRUE(
      matchesDifferences(analytic(&PROFVAL::Value::byDetector), detector, 1e-7, values, 2e-4));
}

INSTANTIATE_TEST_SUITE_P(, AxialTail, testing::ValuesIn(kTails),
                         [](const auto& row) { return row.param.name; });

TEST(PROFVAL, IsTheLineItselfWithoutDivergenceOrAtARightAngle) {
  AxialRules rules;
  for (const AxialGeometry geometry : {AxialGeometry{0, 0.05}, AxialGeometry{0.03, 0.05}}) {
    PROFVAL profile;
    profile.prepare(geometry.sample > 0 ? 90 : 30, 0.4, 0.2, geometry, rules);
    const double centre = geometry.sample > 0 ? 90 : 30;
    for (const double offset : {-0.3, 0.0, 0.05, 0.4}) {
      const PROFVAL::Value value = profile.at(centre + offset);
      const LineValue line = PSVOIGT(offset, 0.4, 0.2);
      EXPECT_NEAR(value.value, line.value, 1e-12);
      EXPECT_NEAR(value.byCentre, line.byCentre, 1e-9);
      EXPECT_NEAR(value.byWidth, line.byWidth, 1e-9);
      EXPECT_EQ(value.bySample, 0);
    }
  }
}

}  // namespace
}  // namespace talvex
