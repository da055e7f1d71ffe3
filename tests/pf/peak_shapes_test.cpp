/*
 * Compares peak shapes with the same shapes worked out by direct convolution. Small builders
 * return a Line, a density over the distance from the peak, and are nested to blur, delay, mix or
 * double it; one function for each kind of shape composes them from the parameter values. The
 * table kShapes pairs shapes with cards, a position, the side of the tail and tolerances. The
 * EveryShape fixture takes a row through tests of area, tail, values, slope and coefficient
 * derivatives, sampling the peak through its bench inside a window fixed at construction.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "lib/numerics/special_functions.h"
#include "support/derivative_check.h"
#include "support/flight_cards.h"
#include "support/peak_bench.h"
#include "support/shape_derivatives.h"

namespace talvex {
namespace {

// Independent statements of the shapes, by direct numerical convolution.

/// A line as a function of the distance from its position.
using Line = std::function<double(double)>;

/// The midpoint rule.
template <class Function>
double integral(double from, double to, int steps, Function function) {
  // The function is never called at the ends of a range, and an empty range gives 0, on which
  // withAxialDivergence relies when its two heights are equal.
  const double step = (to - from) / steps;
  double sum = 0;
  for (int i = 0; i < steps; ++i) sum += function(from + (i + 0.5) * step);
  return sum * step;
}

Line gaussian(double sigma) {
  return [=](double x) { return std::exp(-square(x / sigma) / 2) / (sigma * std::sqrt(kTwoPi)); };
}

Line lorentzian(double fullWidth) {
  return [=](double x) { return fullWidth / kTwoPi / (square(x) + square(fullWidth / 2)); };
}

Line mixture(double share, const Line& first, const Line& second) {
  return [=](double x) { return share * first(x) + (1 - share) * second(x); };
}

Line voigt(double sigma, double fullWidth) {
  return [blur = gaussian(sigma), line = lorentzian(fullWidth), sigma](double x) {
    return integral(-7 * sigma, 7 * sigma, 200, [&](double u) { return blur(u) * line(x - u); });
  };
}

/// `line` seen through a slit, by following rays that rise by every possible amount.
Line withAxialDivergence(const Line& line, double twoTheta, double sample, double detector) {
  return [=](double x) {
    const auto angleAt = [&](double rise) {
      // The cosine grows in size with the rise, so a risen ray is seen at a lower angle below 90
      // degrees, at a higher one above 90, and unmoved at 90. The product must stay within 1: at 6
      // degrees and a rise of 0.1 it is 0.9995, an angle of about 1.8 degrees.
      return std::acos(std::cos(RADIAN(twoTheta)) * std::hypot(1, rise));
    };
    const auto weightAt = [&](double rise) {
      // For heights 0.03 and 0.07 the overlap is 0.06 up to a rise of 0.04 and then falls evenly
      // to 0 at 0.10.
      const double overlap = std::min(sample + detector - rise, 2 * std::min(sample, detector));
      return overlap / (std::sin(angleAt(rise)) * (1 + square(rise)));
    };
    const auto seen = [&](double rise) {
      // A ray with this rise has its peak at angleAt(rise), so the line is read at the distance
      // from there and not from twoTheta.
      return weightAt(rise) * line(x + twoTheta - DEGREE(angleAt(rise)));
    };
    // The overlap has a kink where the shorter of the two stops limiting it.
    const double kink = std::abs(sample - detector);
    const double top = sample + detector;
    const int steps = 2000;
    // Dividing by the summed weights keeps the area of the line, whatever the scale of the weight.
    return (integral(0, kink, steps, seen) + integral(kink, top, steps, seen)) /
           (integral(0, kink, steps, weightAt) + integral(kink, top, steps, weightAt));
  };
}

Line doublet(const Line& line, const PeakCentre& centre) {
  // value() throws if the centre has no second position. The second line has half the area of the
  // first, so a doublet of unit lines holds 1.5 in all.
  const double splitting = centre.alpha2.value() - centre.position;
  return [=](double x) { return line(x) + 0.5 * line(x - splitting); };
}

/// The values of the parameters, in the order of their cards.
using Values = std::array<double, kMaxPeakParameters>;

Line neutronGaussian(const Values& p, const PeakCentre&) { return gaussian(std::sqrt(p[0])); }

Line neutronPseudoVoigt(const Values& p, const PeakCentre& centre) {
  const double g = p[0];
  const double l = p[1];
  // Both g and l are full widths at half height. If l is 0, the width is g and the Lorentzian
  // share is 0; if g is 0, the width is l and the share is 1.36603 - 0.47719 + 0.11116 = 1.
  const double width =
      std::pow(std::pow(g, 5) + 2.69269 * std::pow(g, 4) * l + 2.42843 * g * g * g * l * l +
                   4.47163 * g * g * l * l * l + 0.07842 * g * std::pow(l, 4) + std::pow(l, 5),
               0.2);
  const double q = l / width;
  const Line line = mixture(1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q, lorentzian(width),
                            gaussian(width / kFwhmPerSigma));
  // Without slit heights the divergence has to be left out, as its weights would sum to 0 and the
  // quotient would be 0 / 0.
  return p[2] > 0 ? withAxialDivergence(line, centre.position, p[2], p[3]) : line;
}

Line neutronTwoLorentzians(const Values& p, const PeakCentre& centre) {
  return withAxialDivergence(mixture(p[4], lorentzian(p[0]), lorentzian(p[1])), centre.position,
                             p[2], p[3]);
}

Line xrayGaussian(const Values& p, const PeakCentre& centre) {
  return doublet(gaussian(std::sqrt(p[0])), centre);
}

Line xrayVoigt(const Values& p, const PeakCentre& centre) {
  return doublet(voigt(std::sqrt(p[0]), p[1]), centre);
}

/// For the inner line of a double convolution, where `voigt` would be too slow.
Line quickVoigt(double sigma, double fullWidth) {
  return [=](double x) { return VOIGT(x, sigma, fullWidth).value; };
}

Line neutronAxialVoigt(const Values& p, const PeakCentre& centre) {
  // The two heights add up to p[2] and differ by the size of p[3]: 0.07 and -0.03 give 0.05 and
  // 0.02. The 1e-6 keeps the first above 0 when p[2] equals p[3]; otherwise the overlap would
  // vanish and the weights would sum to 0.
  return withAxialDivergence(quickVoigt(p[0], p[1]), centre.position, (p[2] - p[3]) / 2 + 1e-6,
                             (p[2] + p[3]) / 2);
}

/// `line` delayed by times up to `longest`, in proportion to `weight`.
Line delayed(const Line& line, double longest, int steps, const Line& weight) {
  // The total is worked out once, when the line is built, with the same steps as the convolution,
  // so a weight needs no normalising of its own.
  return [=, total = integral(0, longest, steps, weight)](double x) {
    return integral(0, longest, steps, [&](double t) { return weight(t) * line(x - t); }) / total;
  };
}

Line decaying(const Line& line, double tau, double power = 0, int steps = 2000) {
  // At 12 tau the exponential is down to 6e-6, and the rest of the decay is dropped. A power above
  // 0 makes the weight rise from 0 before it decays.
  return delayed(line, 12 * tau, steps,
                 [=](double t) { return std::pow(t, power) * std::exp(-t / tau); });
}

Line withTwoDecays(const Line& line, const Values& p) {
  return mixture(p[0], decaying(line, p[1]), decaying(line, p[2]));
}

Line flightGaussian(const Values& p, const PeakCentre&) { return withTwoDecays(gaussian(p[3]), p); }

Line flightVoigt(const Values& p, const PeakCentre&) {
  return withTwoDecays(quickVoigt(p[3], p[4]), p);
}

Line flightRamp(const Values& p, const PeakCentre& centre) {
  // The weight t * t rises up to p[5] and stops there. Each of the 16 steps calls a line with two
  // decays of 2000 steps, 64000 Voigt values for one point, so a higher count is costly.
  return delayed(flightVoigt(p, centre), p[5], 16, square);
}

Line flightPulse(const Values& p, const PeakCentre&) {
  // A share p[0] of the pulse is delayed once more, by a decay of p[2], and the rest stays as it
  // is. Nesting multiplies the steps: 400 * 400 = 160000 for one point, hence the count below the
  // default.
  const Line pulse = decaying(quickVoigt(p[3], p[4]), p[1], p[5], 400);
  return mixture(p[0], decaying(pulse, p[2], 0, 400), pulse);
}

Line flightTwoComponents(const Values& p, const PeakCentre&) {
  // The second component lies p[6] above the first. Independent Gaussian blurs add in squares, so
  // its sigma is hypot(p[3], p[5]); 3 and 4 would give 5.
  const Line second = [=](double x) { return VOIGT(x - p[6], std::hypot(p[3], p[5]), p[4]).value; };
  return withTwoDecays(mixture(p[7], quickVoigt(p[3], p[4]), second), p);
}

Line flightStrainAndSize(const Values& p, const PeakCentre&) {
  return withTwoDecays(quickVoigt(p[3], p[4] + p[5]), p);
}

Line flightSatellite(const Values& p, const PeakCentre&) {
  return withTwoDecays(quickVoigt(p[5], p[6]), p);
}

// The table of shapes.

enum class Tail { kNone, kLow, kHigh };

struct ShapeCase {
  std::string name;
  SourceType source;
  int number;
  PeakCards cards;
  double position;
  Tail tail;
  std::function<Line(const Values&, const PeakCentre&)> expected;
  double valueTolerance = 1e-6;       ///< a fraction of the height
  double derivativeTolerance = 1e-4;  ///< a fraction of the largest derivative
  double area = 1;                    ///< inside the window
  double areaTolerance = 0.01;
  bool satellite = false;
};

void PrintTo(const ShapeCase& row, std::ostream* out) { *out << row.name; }

constexpr SourceType kNeutron = SourceType::kNeutron;
constexpr SourceType kFlight = SourceType::kTimeOfFlight;
constexpr SourceType kXray = SourceType::kLabXray;

// The cards must stay above kShapes, which copies them when it is initialised at start-up, in the
// order of the file.
const PeakCards kGaussian = {{36, 0.03, -0.035, 0.036}};
const PeakCards kSymmetric = {{25, 0.09, -0.1, 0.11}, {60, 0.03, 0.05}, {0, 0}, {0, 0}};
const PeakCards kTallSlit = {{25, 0.09, -0.1, 0.11}, {60, 0.03, 0.05}, {0, 0.03}, {0, 0.07}};
const PeakCards kTallSample = {{25, 0.09, -0.1, 0.11}, {60, 0.03, 0.05}, {0, 0.06}, {0, 0.02}};
const PeakCards kNarrow = {{9e4, 1e-5, 1e-5, 4e-5}, {90, 1e-3, 1e-3}, {0, 0.03}, {0, 0.04}};
const PeakCards kLorentzians = {{50, 0.2, 0.05}, {40, 0.4, 0.1}, {0, 0.03}, {0, 0.05}, {0, 0.6}};
const PeakCards kTrapezium = {{9, 0.1, 0.5, 0.12}, {12, 0.006, 0.003}, {1, 0.07}, {0, -0.03}};
const PeakCards kNarrowTall = {{10, 0, 0, 0.004}, {20, 0.002, 0}, {1, 0.03}, {0, 0.01}};
const PeakCards kEvenSpread = {{9, 0.1, 0.5, 0.12}, {12, 0.006, 0.003}, {1, 0.05}, {0, 0.05}};
const PeakCards kXrayGaussian = {{36, 0.004, -0.002, 0.003}};
const PeakCards kXrayVoigt = {{25, 0.004, -0.002, 0.002}, {50, 0.05, 0.04}};

// clang-format off
const ShapeCase kShapes[] = {
    {"Neutron1", kNeutron, 1, kGaussian, 40, Tail::kNone, neutronGaussian},
    {"Neutron3Low", kNeutron, 3, kTrapezium, 25, Tail::kLow, neutronAxialVoigt, 1e-3, 1e-3},
    {"Neutron3EvenSpread", kNeutron, 3, kEvenSpread, 42, Tail::kLow, neutronAxialVoigt, 1e-3, 1e-3},
    {"Neutron3NearRightAngle", kNeutron, 3, kTrapezium, 87, Tail::kLow, neutronAxialVoigt, 1e-3, 1e-3},
    {"Neutron3RightAngle", kNeutron, 3, kTrapezium, 90, Tail::kNone, neutronAxialVoigt, 1e-3, 1e-3},
    {"Neutron3High", kNeutron, 3, kTrapezium, 140, Tail::kHigh, neutronAxialVoigt, 1e-3, 1e-3},
    // The shape is the limit of small heights, and the rays here rise far enough at a low angle
    // to leave it by 2e-3 of the peak. At a high angle, a window of 10 Lorentzian widths holds
    // 0.98 of the area.
    {"Neutron3NarrowLow", kNeutron, 3, kNarrowTall, 12, Tail::kLow, neutronAxialVoigt, 2e-3, 1e-3},
    {"Neutron3NarrowHigh", kNeutron, 3, kNarrowTall, 160, Tail::kHigh, neutronAxialVoigt, 1e-3, 1e-3, 0.98},
    {"Neutron4Symmetric", kNeutron, 4, kSymmetric, 30, Tail::kNone, neutronPseudoVoigt},
    {"Neutron4Low", kNeutron, 4, kTallSlit, 20, Tail::kLow, neutronPseudoVoigt, 1e-4},
    {"Neutron4TailBeyondWidths", kNeutron, 4, kTallSlit, 6, Tail::kLow, neutronPseudoVoigt, 1e-4},
    {"Neutron4TallSample", kNeutron, 4, kTallSample, 50, Tail::kLow, neutronPseudoVoigt, 1e-4},
    {"Neutron4RightAngle", kNeutron, 4, kTallSlit, 90, Tail::kNone, neutronPseudoVoigt},
    {"Neutron4High", kNeutron, 4, kTallSlit, 150, Tail::kHigh, neutronPseudoVoigt, 1e-4},
    {"Neutron4Narrow", kNeutron, 4, kNarrow, 25, Tail::kLow, neutronPseudoVoigt, 1e-4, 2e-3},
    {"Neutron4NarrowHigh", kNeutron, 4, kNarrow, 155, Tail::kHigh, neutronPseudoVoigt, 1e-4, 2e-3},
    {"Neutron5Low", kNeutron, 5, kLorentzians, 25, Tail::kLow, neutronTwoLorentzians, 1e-4},
    {"Neutron5High", kNeutron, 5, kLorentzians, 140, Tail::kHigh, neutronTwoLorentzians, 1e-4},
    {"Xray1Low", kXray, 1, kXrayGaussian, 60, Tail::kHigh, xrayGaussian, 1e-6, 1e-4, 1.5},
    {"Xray1High", kXray, 1, kXrayGaussian, 140, Tail::kHigh, xrayGaussian, 1e-6, 1e-4, 1.5},
    {"Xray2Low", kXray, 2, kXrayVoigt, 30, Tail::kHigh, xrayVoigt, 1e-6, 1e-4, 1.49},
    {"Xray2High", kXray, 2, kXrayVoigt, 130, Tail::kHigh, xrayVoigt, 1e-6, 1e-4, 1.49},
    {"Flight1", kFlight, 1, flightCards(1), 11000, Tail::kHigh, flightGaussian, 1e-3, 1e-3},
    {"Flight2", kFlight, 2, flightCards(2), 11000, Tail::kHigh, flightVoigt, 1e-3, 1e-3},
    {"Flight3", kFlight, 3, flightCards(3), 11000, Tail::kHigh, flightRamp, 1e-3, 1e-3},
    {"Flight4", kFlight, 4, flightCards(4), 11000, Tail::kHigh, flightPulse, 1e-3, 1e-3},
    {"Flight5", kFlight, 5, flightCards(5), 11000, Tail::kHigh, flightTwoComponents, 1e-3, 1e-3},
    {"Flight6", kFlight, 6, flightCards(6), 11000, Tail::kHigh, flightVoigt, 1e-3, 1e-3},
    {"Flight8", kFlight, 8, flightCards(8), 11000, Tail::kHigh, flightStrainAndSize, 1e-3, 1e-3},
    {"Flight12", kFlight, 12, flightCards(12), 11000, Tail::kHigh, flightVoigt, 1e-3, 1e-3},
    {"Flight12Satellite", kFlight, 12, flightCards(12), 11000, Tail::kHigh, flightSatellite, 5e-3,
     1e-3, 1, 0.01, true},
    {"Flight92", kFlight, 92, flightCards(92), 11000, Tail::kHigh, flightVoigt, 1e-3, 0.035},
};
// clang-format on

class EveryShape : public testing::TestWithParam<ShapeCase> {
 protected:
  // Runs after the members below are initialised, so the window is taken before this call of
  // prepare().
  EveryShape() { bench.prepare(); }

  /// Points across the whole window, closer together near the peak.
  std::vector<double> samplePoints() const {
    constexpr int kEachSide = 25;
    const double position = bench.peak.centre.position;
    std::vector<double> points;
    for (int i = 1; i <= kEachSide; ++i) {
      // The fractions run from 0.024 squared, about 0.0006, to 0.984 squared, about 0.97, so
      // neither the centre nor the edges are touched. The points alternate between the two sides
      // and are not sorted; samples are compared index by index.
      const double fraction = square((i - 0.4) / kEachSide);
      points.push_back(std::lerp(position, window.low, fraction));
      points.push_back(std::lerp(position, window.high, fraction));
    }
    return points;
  }

  /// `quantity` of the peak at each of those points, moved by `shift`.
  template <class Quantity>
  std::vector<double> sample(Quantity quantity, double shift = 0) const {
    std::vector<double> values;
    for (const double x : samplePoints())
      values.push_back(std::invoke(quantity, bench.at(x + shift)));
    return values;
  }

  double areaBetween(double from, double to) const {
    return integral(from, to, 2000, [&](double x) { return bench.at(x).value; });
  }

  static PeakBench benchFor(const ShapeCase& row) {
    PeakBench bench{row.source, row.number, row.cards, row.position};
    bench.peak.satellite = row.satellite;
    return bench;
  }

  // The order of these three matters: bench is built from row, and window from bench. The window
  // stays fixed while a test changes the bench, so the sample points do not move with it.
  const ShapeCase& row = GetParam();
  PeakBench bench = benchFor(row);
  const Window window = bench.window();
};

TEST_P(EveryShape, HoldsItsAreaInItsWindow) {
  EXPECT_NEAR(areaBetween(window.low, window.high), row.area, row.areaTolerance);
}

TEST_P(EveryShape, TrailsOnTheRightSide) {
  const double position = bench.peak.centre.position;
  const double excess = areaBetween(position, window.high) - areaBetween(window.low, position);
  constexpr double kNoticeable = 0.005;
  EXPECT_EQ(excess > kNoticeable    ? Tail::kHigh
            : excess < -kNoticeable ? Tail::kLow
                                    : Tail::kNone,
            row.tail)
      << excess;
}

TEST_P(EveryShape, EqualsTheDirectConvolution) {
  const Line line = row.expected(bench.prepared.parameters.value, bench.peak.centre);
  std::vector<double> expected;
  for (const double x : samplePoints()) expected.push_back(line(x - bench.peak.centre.position));
  // The tolerance is a share of the highest sampled value, as one relative to each point would be
  // far stricter in the tails.
  const double height = *std::max_element(expected.begin(), expected.end());
  EXPECT_THAT(sample(&PeakValue::value),
              testing::Pointwise(testing::DoubleNear(row.valueTolerance * height), expected));
}

TEST_P(EveryShape, HasTheRightSlope) {
  // An axial tail changes its shape as the Bragg angle moves, which the test of the tail checks.
  if (row.source == kNeutron && row.number >= 4 && row.tail != Tail::kNone) GTEST_SKIP();
  // The second line now moves one for one with the first, so shifting the whole curve stands for
  // moving the position. Sampling at x - moved equals moving the peak up by the same amount, which
  // gives byPosition its sign.
  bench.peak.centre.alpha2ByPosition = 1;
  bench.prepare();
  double moved = 0;
  EXPECT_TRUE(matchesDifferences(
      sample(&PeakValue::byPosition), moved, 1e-6 * (window.high - window.low),
      [&] { return sample(&PeakValue::value, -moved); }, row.derivativeTolerance));
}

TEST_P(EveryShape, HasTheRightDerivativeForEveryCoefficient) {
  expectCoefficientDerivatives(
      bench, [&](auto quantity) { return sample(quantity); }, row.derivativeTolerance);
}

// GoogleTest needs these names to be unique and made of letters and digits, which a new row has to
// respect.
INSTANTIATE_TEST_SUITE_P(, EveryShape, testing::ValuesIn(kShapes),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace talvex
