#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>

#include "support/flight_cards.h"
#include "support/peak_bench.h"
#include "support/peak_reference.h"
#include "support/shape_derivatives.h"

namespace talvex {
namespace {

using physics::Profile;

constexpr SourceType kNeutron = SourceType::kNeutron;
constexpr SourceType kFlight = SourceType::kTimeOfFlight;
constexpr SourceType kXray = SourceType::kLabXray;

// The quadrature and the axial spread that the references rest on.

TEST(PeakPhysics, IntegratesWhatHasAClosedForm) {
  const auto near = [](double value, double expected) {
    return std::abs(value - expected) <= 1e-10 * std::max(1.0, std::abs(expected));
  };
  EXPECT_TRUE(near(physics::adaptiveIntegral([](double x) { return std::pow(x, 21); }, 0, 2, 1e-12),
                   std::pow(2, 22) / 22));
  EXPECT_TRUE(
      near(physics::adaptiveIntegral([](double x) { return 1 / std::sqrt(x); }, 0, 4, 1e-12), 4));
  EXPECT_TRUE(near(
      physics::adaptiveIntegral([](double x) { return std::abs(x - 0.3); }, -1, 1, 1e-12, {0.3}),
      (1.3 * 1.3 + 0.7 * 0.7) / 2));
  for (const double x : {-3.0, -0.5, 0.0, 0.2, 4.0, 40.0}) {
    for (const auto& widths : {std::pair{1.0, 0.3}, {1.0, 5.0}, {0.05, 2.0}}) {
      const double sigma = widths.first;
      const double tau = widths.second;
      // The decay convolved with the Gaussian, summed directly.
      const double direct = physics::adaptiveIntegral(
          [&](double t) { return std::exp(-t / tau) / tau * physics::gaussian(x - t, sigma); }, 0,
          x + 40 * sigma + 60 * tau, 1e-13, physics::joined(physics::around(x, sigma), {tau}));
      EXPECT_TRUE(near(physics::decayedGaussian(x, sigma, tau), direct))
          << x << " " << sigma << " " << tau;
    }
  }
  // A Lorentzian convolved with a Lorentzian is one of the summed width; the error allowed is a
  // fraction of the height given.
  for (const double x : {0.0, 0.3, 2.0, 30.0}) {
    const physics::Line line = physics::lorentzianLine(0.2);
    const double both = physics::withLorentzian(line.profile, 0.5, x, line.offsets, 0.3);
    EXPECT_NEAR(both, physics::lorentzian(x, 0.7), 1e-7) << x;
  }
}

double fresnelCosine(double x) {
  return physics::adaptiveIntegral([](double t) { return std::cos(physics::kPi / 2 * t * t); }, 0,
                                   x, 1e-13);
}
double fresnelSine(double x) {
  return physics::adaptiveIntegral([](double t) { return std::sin(physics::kPi / 2 * t * t); }, 0,
                                   x, 1e-13);
}

/// The transform of the axial spread of the Fourier peak at the frequency index k for the period
/// `period`, with exact Fresnel integrals: the published closed form, written out here.
std::complex<double> axialTransform(double period, int k, double twoTheta, double hpsl,
                                    double hmsl) {
  const double tau = std::abs(std::tan(twoTheta * physics::kDegree));
  const double p = (hpsl * hpsl - hmsl * hmsl) / 2;
  const double q = physics::kDegree / 2 * period * tau;
  const double r = std::sqrt(q);
  const double h1 = hpsl / r;
  const double h2 = hmsl / r;
  const double e1 = physics::kPi / 2 * h1 * h1;
  const double e2 = physics::kPi / 2 * h2 * h2;
  const double rhoK = q / physics::kPi / k;
  const double s = std::sqrt(std::abs(k));
  const double sign = k < 0 ? -1 : 1;
  const double c1 = fresnelCosine(h1 * s) * r / s;
  const double s1 = sign * fresnelSine(h1 * s) * r / s;
  const double c2 = fresnelCosine(h2 * s) * r / s;
  const double s2 = sign * fresnelSine(h2 * s) * r / s;
  const double re = (hpsl * c1 - hmsl * c2 - (std::sin(e1 * k) - std::sin(e2 * k)) * rhoK) / p;
  const double im = -(hpsl * s1 - hmsl * s2 + (std::cos(e1 * k) - std::cos(e2 * k)) * rhoK) / p;
  return {re, twoTheta > 90 ? -im : im};
}

TEST(PeakPhysics, AxialSpreadHasThePublishedTransform) {
  const double period = 4;
  for (const double twoTheta : {20.0, 60.0, 140.0}) {
    for (const auto& [hpsl, hmsl] : {std::pair{0.05, 0.0}, {0.05, 0.02}}) {
      // A narrow Gaussian keeps the quadrature smooth; its own transform is divided out.
      const double sigma = 1e-3;
      physics::Line line = physics::gaussianLine(sigma);
      line.height *= 100;
      const Profile spread = physics::axiallyDivergent(line, twoTheta, hpsl, hmsl);
      for (const int k : {1, 3, -7, 20}) {
        const double omega = 2 * physics::kPi / period * k;
        const double drop = 1 / physics::kDegree * hpsl * hpsl /
                            (2 * std::abs(std::tan(twoTheta * physics::kDegree)));
        const auto part = [&](auto wave) {
          return physics::adaptiveIntegral([&](double x) { return spread(x) * wave(omega * x); },
                                           -drop - 10 * sigma, drop + 10 * sigma, 1e-7, {0});
        };
        const std::complex<double> transform =
            std::complex<double>(part([](double a) { return std::cos(a); }),
                                 part([](double a) { return std::sin(a); })) /
            std::exp(-square(omega * sigma) / 2);
        const std::complex<double> expected = axialTransform(period, k, twoTheta, hpsl, hmsl);
        EXPECT_LT(std::abs(transform - expected), 1e-6)
            << twoTheta << " " << hpsl << " " << hmsl << " " << k << ": " << transform << " "
            << expected;
      }
    }
  }
}

// Every shape against its physics.

struct PhysicsCase {
  std::string name;
  SourceType source;
  int number;
  PeakCards cards;
  double position;  ///< 2 theta, or for time of flight d
  bool satellite = false;
};

void PrintTo(const PhysicsCase& row, std::ostream* out) { *out << row.name; }

/// The time of flight of a reflection of spacing d in the bench's instrument.
double flightTime(double d) { return 1.9 * TOFCON * PeakBench::kFlightPath * d; }

/// The cards of a time-of-flight function with the tolerances that the guide starts with.
PeakCards guideFlightCards(int number) {
  PeakCards cards = flightCards(number);
  cards[0][0] = 2;
  cards[1][0] = 8;
  cards[2][0] = 8;
  cards[3][0] = 5;
  return cards;
}

/// Those with a Gaussian much narrower than the decays.
PeakCards sharpFlightCards(int number) {
  PeakCards cards = guideFlightCards(number);
  cards[3] = {5, 1, 0.5, 0};
  return cards;
}

/// Those with every Lorentzian given a tolerance of 20000, far beyond the reach that a table can
/// resolve, so that the reach is held there.
PeakCards farFlightCards(int number, PeakCards cards) {
  cards[4][0] = 20000;
  if (number == 8) cards[5][0] = 20000;
  if (number == 12) cards[6][0] = 20000;
  return cards;
}

const PeakCards kAxialBroad = {{10, 0.1, 0.5, 0.12}, {20, 0.05, 0.03}, {1, 0.02}, {0, 0}};
const PeakCards kAxialNarrow = {{10, 0, 0, 0.03}, {20, 0.005, 0}, {1, 0.04}, {0, 0.01}};
const PeakCards kAxialSharp = {{10, 0, 0, 0.008}, {20, 0.002, 0}, {1, 0.005}, {0, 0}};
const PeakCards kAxialWide = {{20, 0.1, 0.5, 0.12}, {40, 0.05, 0.03}, {2, 0.02}, {0, 0}};
const PeakCards kPseudoVoigt = {{16, 0.08, -0.12, 0.12}, {30, 0.02, 0}, {0, 0.02}, {0, 0.03}};
const PeakCards kPseudoVoigtNarrow = {{16, 0, 0, 0.0025}, {30, 0.01, 0}, {0, 0.02}, {0, 0.03}};
const PeakCards kLorentzians = {{30, 0.2, 0.05}, {30, 0.4, 0.1}, {0, 0.03}, {0, 0.05}, {0, 0.6}};
const PeakCards kLorentziansNarrow = {
    {30, 0.02, 0.005}, {30, 0.05, 0.01}, {0, 0.02}, {0, 0.03}, {0, 0.4}};
const PeakCards kXrayGaussian = {{36, 0.004, -0.002, 0.003}};
const PeakCards kXrayVoigt = {{25, 0.004, -0.002, 0.002}, {30, 0.05, 0.04}};

// clang-format off
const PhysicsCase kCases[] = {
    {"Neutron1Low", kNeutron, 1, {{36, 0.03, -0.035, 0.036}}, 20},
    {"Neutron1High", kNeutron, 1, {{36, 0.03, -0.035, 0.036}}, 150},
    {"Neutron3Low", kNeutron, 3, kAxialBroad, 20},
    {"Neutron3NarrowLow", kNeutron, 3, kAxialNarrow, 20},
    {"Neutron3NarrowMiddle", kNeutron, 3, kAxialNarrow, 60},
    {"Neutron3PastRightAngle", kNeutron, 3, kAxialBroad, 100},
    {"Neutron3NarrowHigh", kNeutron, 3, kAxialNarrow, 150},
    {"Neutron3Sharp", kNeutron, 3, kAxialSharp, 40},
    {"Neutron3WideTolerances", kNeutron, 3, kAxialWide, 30},
    {"Neutron4Low", kNeutron, 4, kPseudoVoigt, 20},
    {"Neutron4NarrowLow", kNeutron, 4, kPseudoVoigtNarrow, 10},
    {"Neutron4PastRightAngle", kNeutron, 4, kPseudoVoigt, 100},
    {"Neutron4High", kNeutron, 4, kPseudoVoigt, 150},
    {"Neutron4NarrowHigh", kNeutron, 4, kPseudoVoigtNarrow, 160},
    {"Neutron5Low", kNeutron, 5, kLorentzians, 25},
    {"Neutron5NarrowLow", kNeutron, 5, kLorentziansNarrow, 12},
    {"Neutron5High", kNeutron, 5, kLorentzians, 140},
    {"Xray1Low", kXray, 1, kXrayGaussian, 30},
    {"Xray1High", kXray, 1, kXrayGaussian, 140},
    {"Xray2Low", kXray, 2, kXrayVoigt, 30},
    {"Xray2High", kXray, 2, kXrayVoigt, 130},
    {"Flight1Short", kFlight, 1, guideFlightCards(1), 0.6},
    {"Flight1Long", kFlight, 1, guideFlightCards(1), 2.8},
    {"Flight1Sharp", kFlight, 1, sharpFlightCards(1), 0.6},
    {"Flight2Short", kFlight, 2, guideFlightCards(2), 0.6},
    {"Flight2Sharp", kFlight, 2, sharpFlightCards(2), 0.6},
    {"Flight2Long", kFlight, 2, guideFlightCards(2), 2.8},
    {"Flight3Short", kFlight, 3, guideFlightCards(3), 0.6},
    {"Flight3Long", kFlight, 3, guideFlightCards(3), 2.8},
    {"Flight4Short", kFlight, 4, guideFlightCards(4), 0.6},
    {"Flight4Long", kFlight, 4, guideFlightCards(4), 2.8},
    {"Flight5Short", kFlight, 5, guideFlightCards(5), 0.6},
    {"Flight5Long", kFlight, 5, guideFlightCards(5), 2.8},
    {"Flight6Short", kFlight, 6, guideFlightCards(6), 0.6},
    {"Flight6Long", kFlight, 6, guideFlightCards(6), 2.8},
    {"Flight8Short", kFlight, 8, guideFlightCards(8), 0.6},
    {"Flight8Long", kFlight, 8, guideFlightCards(8), 2.8},
    {"Flight12Nuclear", kFlight, 12, guideFlightCards(12), 1.2},
    {"Flight12Satellite", kFlight, 12, guideFlightCards(12), 1.2, true},
    {"Flight92Short", kFlight, 92, guideFlightCards(92), 0.6},
    {"Flight92Long", kFlight, 92, guideFlightCards(92), 2.8},
};
// clang-format on

PeakBench benchFor(const PhysicsCase& row) {
  const double position = row.source == kFlight ? flightTime(row.position) : row.position;
  PeakBench bench{row.source, row.number, row.cards, position};
  bench.peak.satellite = row.satellite;
  return bench;
}

class EveryShapeAgainstPhysics : public testing::TestWithParam<PhysicsCase> {
 protected:
  EveryShapeAgainstPhysics() { bench.prepare(); }

  /// Evenly across the window, ends included.
  std::vector<double> grid(int intervals) const {
    std::vector<double> points;
    for (int i = 0; i <= intervals; ++i) {
      points.push_back(std::lerp(window.low, window.high, static_cast<double>(i) / intervals));
    }
    return points;
  }

  const PhysicsCase& row = GetParam();
  PeakBench bench = benchFor(row);
  const Window window = bench.window();
};

/// Simpson's rule over values at evenly spaced points, an odd number of them.
double simpson(const std::vector<double>& values, double step) {
  double sum = values.front() + values.back();
  for (std::size_t i = 1; i + 1 < values.size(); ++i) sum += (i % 2 == 1 ? 4 : 2) * values[i];
  return sum * step / 3;
}

TEST_P(EveryShapeAgainstPhysics, FollowsItsPhysicsAcrossTheWindow) {
  constexpr int kIntervals = 300;
  const Profile reference = physicalProfile(row.source, row.number, bench);
  const double position = bench.peak.centre.position;
  std::vector<double> shape;
  std::vector<double> physics;
  for (const double x : grid(kIntervals)) {
    shape.push_back(bench.at(x).value);
    physics.push_back(reference(x - position));
  }
  const double height = *std::max_element(physics.begin(), physics.end());
  std::size_t worst = 0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (std::abs(shape[i] - physics[i]) > std::abs(shape[worst] - physics[worst])) worst = i;
  }
  const double error = std::abs(shape[worst] - physics[worst]) / height;
  const double step = (window.high - window.low) / kIntervals;
  const double area = simpson(physics, step);
  const double areaError = simpson(shape, step) / area - 1;
  std::ostringstream where;
  where << "function " << row.number << " (" << row.name << "): the worst point, "
        << grid(kIntervals)[worst] - position << " from the peak in a window of " << window.low
        << " to " << window.high << ", is " << shape[worst] << " for " << physics[worst]
        << ", an error of " << error << " of the height " << height
        << "; the area in the window is " << areaError << " too large";
  EXPECT_LE(error, 1e-3) << where.str();
  EXPECT_LE(std::abs(areaError), 1e-3) << where.str();
  // The physics has no negative values; ringing of a transform would make some.
  EXPECT_GE(*std::min_element(shape.begin(), shape.end()), -1e-9 * height) << where.str();
}

// A step in the value or the slope, as where a table changes the nodes that it reads, shows as a
// difference between neighbours on a fine grid that the slopes about them do not explain: for a
// smooth function, v(x + h) - v(x) is h (s(x) + s(x + h))/2 less h^3/12 of the third derivative, to
// fifth order in h. This is the largest such difference, and where it lies.
std::pair<double, std::size_t> largestStep(const std::vector<double>& value,
                                           const std::vector<double>& slope, double step) {
  std::pair<double, std::size_t> worst = {0, 0};
  for (std::size_t i = 1; i + 2 < value.size(); ++i) {
    const double third =
        (slope[i + 2] - slope[i + 1] - slope[i] + slope[i - 1]) / (2 * step * step);
    const double expected = step * (slope[i] + slope[i + 1]) / 2 - step * step * step / 12 * third;
    const double unexplained = std::abs(value[i + 1] - value[i] - expected);
    if (unexplained > worst.first) worst = {unexplained, i};
  }
  return worst;
}

TEST_P(EveryShapeAgainstPhysics, IsSmoothAcrossTheWindow) {
  constexpr int kIntervals = 3000;
  const std::vector<double> points = grid(kIntervals);
  bench.peak.centre.alpha2ByPosition = 1;  // so that the K alpha 2 line moves with x too
  bench.prepare();
  std::vector<double> value;
  std::vector<double> slope;  // in x, which is minus that with respect to the position
  // The derivative by the position of an axial tail of functions 4 and 5 is not minus the slope,
  // since the tail changes its shape as the Bragg angle moves; there the slope is by differences.
  const bool rigid = !(row.source == kNeutron && row.number >= 4);
  const double nudge = 1e-3 * (points[1] - points[0]);
  for (const double x : points) {
    const PeakValue at = bench.at(x);
    value.push_back(at.value);
    slope.push_back(rigid ? -at.byPosition
                          : (bench.at(x + nudge).value - bench.at(x - nudge).value) / (2 * nudge));
  }
  const double height = *std::max_element(value.begin(), value.end());
  const auto [worst, at] = largestStep(value, slope, points[1] - points[0]);
  EXPECT_LE(worst, 1e-5 * height) << "function " << row.number << " (" << row.name << ") steps by "
                                  << worst / height << " of its height between "
                                  << points[at] - bench.peak.centre.position << " and "
                                  << points[at + 1] - bench.peak.centre.position
                                  << " from the peak";
}

// And so as each coefficient moves by 5% either way, at points across the window. A table that is
// built again for each value may change its length or period at some width; a step of a tenth of
// the accuracy that the comparison with the physics asks for is let pass.
TEST_P(EveryShapeAgainstPhysics, IsSmoothInEveryCoefficient) {
  constexpr int kSteps = 200;
  const std::vector<double> points = grid(18);
  double height = 0;
  for (const double x : points) height = std::max(height, bench.at(x).value);
  const ShapeDeclaration declaration = bench.shape->declare();
  for (int i = 0; i < countOf(declaration.parameters); ++i) {
    std::vector<Refinable>& coefficients = bench.table.parameters[i].coefficients;
    for (int j = 0; j < countOf(coefficients); ++j) {
      const Real centre = coefficients[j].value;
      if (centre == 0) continue;
      const double step = 0.1 * centre / kSteps;
      std::vector<std::vector<double>> value(points.size());
      std::vector<std::vector<double>> slope(points.size());
      for (int k = 0; k <= kSteps; ++k) {
        coefficients[j].value = static_cast<Real>(centre * 0.95 + k * step);
        bench.prepare();
        const double chain = bench.prepared.parameters.byCoefficient[i][j];
        for (std::size_t n = 0; n < points.size(); ++n) {
          const PeakValue at = bench.at(points[n]);
          value[n].push_back(at.value);
          slope[n].push_back(at.byParameter[i] * chain);
        }
      }
      coefficients[j].value = centre;
      double worst = 0;
      std::size_t where = 0;
      for (std::size_t n = 0; n < points.size(); ++n) {
        // The coefficients are single precision: the steps that they take are what they hold.
        const double actual = (static_cast<double>(static_cast<Real>(centre * 0.95 + step)) -
                               static_cast<Real>(centre * 0.95));
        const double found = largestStep(value[n], slope[n], actual).first;
        if (found > worst) {
          worst = found;
          where = n;
        }
      }
      EXPECT_LE(worst, 1e-4 * height)
          << "function " << row.number << " (" << row.name << ") steps by " << worst / height
          << " of its height as " << declaration.parameters[i].word << " " << j + 1 << " moves, at "
          << points[where] - bench.peak.centre.position << " from the peak";
    }
  }
}

// The derivatives of each shape's own profile, in the same places.

TEST_P(EveryShapeAgainstPhysics, HasExactDerivatives) {
  const std::vector<double> points = grid(18);
  const auto sample = [&](auto quantity, double shift = 0) {
    std::vector<double> values;
    for (const double x : points) values.push_back(quantity(bench.at(x + shift)));
    return values;
  };
  const auto value = [](const PeakValue& at) { return at.value; };
  constexpr double kTolerance = 1e-3;

  bench.peak.centre.alpha2ByPosition = 1;
  bench.prepare();
  double moved = 0;
  // An axial tail of functions 4 and 5 changes its shape as the Bragg angle moves, so that its
  // derivative is not the slope; the test of the tail checks it.
  const bool rigid = !(row.source == kNeutron && row.number >= 4);
  if (rigid) {
    EXPECT_TRUE(matchesDifferences(
        sample([](const PeakValue& at) { return at.byPosition; }), moved,
        1e-6 * (window.high - window.low), [&] { return sample(value, -moved); }, kTolerance))
        << "the position";
  }

  expectCoefficientDerivatives(bench, sample, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(, EveryShapeAgainstPhysics, testing::ValuesIn(kCases),
                         [](const auto& row) { return row.param.name; });

// A Lorentzian of a far longer reach than a table can resolve: the reach is held where the table
// ends, and the peak is still that of the physics. Before, the step grew with the reach until the
// peak fell between the rows, lower by a third, ringing, and with tails that came and went.

/// From the peak out to both ends of the window, `width` apart at the peak and further apart as
/// a sinh away from it, so that a narrow peak in a wide window is sampled at both scales.
struct SpreadGrid {
  std::vector<double> x;
  std::vector<double> weight;  ///< of Simpson's rule in the spread variable, times dx/du
};

SpreadGrid spreadGrid(double position, const Window& window, double width, int intervals) {
  const double from = std::asinh((window.low - position) / width);
  const double to = std::asinh((window.high - position) / width);
  const double step = (to - from) / intervals;
  SpreadGrid grid;
  for (int i = 0; i <= intervals; ++i) {
    const double u = from + i * step;
    const double simpson = (i == 0 || i == intervals) ? 1 : (i % 2 == 1 ? 4 : 2);
    grid.x.push_back(position + width * std::sinh(u));
    grid.weight.push_back(simpson * step / 3 * width * std::cosh(u));
  }
  return grid;
}

/// A Gaussian and a Lorentzian far narrower than the decays.
PeakCards narrowBehindDecays() {
  PeakCards cards = farFlightCards(2, sharpFlightCards(2));
  cards[3] = {5, 0.004, 0.002, 0};
  cards[4] = {20000, 0.05, 0.02, 0};
  return cards;
}

/// A Lorentzian so wide that its held reach is several times the peak's time of flight.
PeakCards reachingPastZero() {
  PeakCards cards = farFlightCards(2, sharpFlightCards(2));
  cards[4] = {20000, 20, 10, 5};
  return cards;
}

TEST(FarLorentzianReach, KeepsThePeakOfThePhysicsAndItsDerivatives) {
  const PhysicsCase cases[] = {
      {"2", kFlight, 2, farFlightCards(2, sharpFlightCards(2)), 2.8},
      {"3", kFlight, 3, farFlightCards(3, sharpFlightCards(3)), 2.8},
      {"4", kFlight, 4, farFlightCards(4, guideFlightCards(4)), 0.6},
      {"5", kFlight, 5, farFlightCards(5, guideFlightCards(5)), 0.6},
      {"6", kFlight, 6, farFlightCards(6, sharpFlightCards(6)), 2.8},
      {"8", kFlight, 8, farFlightCards(8, sharpFlightCards(8)), 2.8},
      {"12", kFlight, 12, farFlightCards(12, sharpFlightCards(12)), 1.2},
      {"12 satellite", kFlight, 12, farFlightCards(12, guideFlightCards(12)), 1.2, true},
      {"92", kFlight, 92, farFlightCards(92, sharpFlightCards(92)), 2.8},
      {"neutron 3", kNeutron, 3, {{10, 0, 0, 0.008}, {20000, 0.002, 0}, {1, 0.005}, {0, 0}}, 40},
      // Decays that reach further than a table at the resolving step: the early side keeps as
      // much of the Lorentzian as the decays' reach, not none of it.
      {"2 behind decays", kFlight, 2, narrowBehindDecays(), 1.0},
      // A peak whose held reach is longer than its own time of flight.
      {"2 reaching past zero", kFlight, 2, reachingPastZero(), 0.15},
  };
  for (const PhysicsCase& row : cases) {
    PeakBench bench = benchFor(row);
    bench.prepare();
    const Window window = bench.window();
    const double position = bench.peak.centre.position;
    const Profile reference = physicalProfile(row.source, row.number, bench);
    const SpreadGrid grid = spreadGrid(position, window, 1e-4 * (window.high - window.low), 1200);
    double height = 0;
    double worst = 0;
    double worstAt = 0;
    double area = 0;
    double physicsArea = 0;
    double lowest = 0;
    for (std::size_t i = 0; i < grid.x.size(); ++i) {
      const double shape = bench.at(grid.x[i]).value;
      const double physics = reference(grid.x[i] - position);
      height = std::max(height, physics);
      if (std::abs(shape - physics) > worst) {
        worst = std::abs(shape - physics);
        worstAt = grid.x[i] - position;
      }
      lowest = std::min(lowest, shape);
      area += grid.weight[i] * shape;
      physicsArea += grid.weight[i] * physics;
    }
    const std::string where = "function " + row.name + ", window " +
                              std::to_string(window.low - position) + " to " +
                              std::to_string(window.high - position) + " about the peak";
    EXPECT_LE(worst, 1e-3 * height)
        << where << ": worst " << worst / height << " of the height at " << worstAt;
    EXPECT_LE(std::abs(area / physicsArea - 1), 1e-3)
        << where << ": area " << area << " for " << physicsArea;
    EXPECT_GE(lowest, -1e-9 * height) << where;
    // The guide's promise: each side keeps at least 197 full widths of the Lorentzian.
    if (row.source == kFlight) {
      const auto p = PFXX(kFlight, row.number == 92 ? 2 : row.number)
                         ->parameters(bench.setting(), bench.peak)
                         .value;
      const double lorentzian = row.number == 8 ? p[4] + p[5] : p[row.satellite ? 6 : 4];
      EXPECT_GE(position - window.low, 197 * lorentzian) << where;
      EXPECT_GE(window.high - position, 197 * lorentzian) << where;
    }
    // Held, the reach goes no further with a longer tolerance.
    PhysicsCase further = row;
    for (std::vector<Real>& card : further.cards) {
      if (card[0] == 20000) card[0] = 40000;
    }
    const Window same = benchFor(further).window();
    EXPECT_NEAR(same.low, window.low, 1e-9 * position) << where;
    EXPECT_NEAR(same.high, window.high, 1e-9 * position) << where;

    const std::vector<double> points =
        spreadGrid(position, window, 1e-3 * (window.high - window.low), 18).x;
    const auto sample = [&](auto quantity) {
      std::vector<double> values;
      for (const double x : points) values.push_back(quantity(bench.at(x)));
      return values;
    };
    SCOPED_TRACE(where);
    expectCoefficientDerivatives(bench, sample, 1e-3);
  }
}

}  // namespace
}  // namespace talvex
