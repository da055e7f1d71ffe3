#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pf/time_of_flight_spectra.h"
#include "support/flight_cards.h"
#include "support/peak_physics.h"

namespace talvex {
namespace {

using namespace flight;

// Function 5 whose whole peak is the second component (SIZE 0) and not displaced (SHFT 0) is
// function 2 convolved with the Gaussian of ESIG, which for a reflection 00l is lambda times the
// root of the first ESIG coefficient. That is function 2 with the variance of SIGM raised by
// ESIG squared, and it must reach as far, each tolerance multiplying its own width.
constexpr double kWavelength = 2;
constexpr double kSigma = 5;  // the root of the first SIGM coefficient, in microseconds
constexpr Real kTolerance = 5;

PeakBench benchOf(int number, double sigmaSquared, double esig) {
  PeakCards cards = flightCards(number);
  cards[SIGM] = {kTolerance, static_cast<Real>(sigmaSquared), 0, 0};
  if (number == 5) {
    cards[ESIG] = {kTolerance, static_cast<Real>(square(esig / kWavelength)), 0};
    cards[SHFT] = {0, 0, 0};
    cards[SIZE] = {0, 0};
  }
  PeakBench bench(SourceType::kTimeOfFlight, number, cards, 1);
  bench.peak.indices = {0, 0, 4};
  bench.placeAt(bench.instrument.twoSinTheta / kWavelength);
  bench.prepare();
  return bench;
}

struct Profile {
  Window window;
  double area = 0;
  double height = 0;
  double edge = 0;  ///< the larger value at the two ends of the window
};

Profile profileOf(const PeakBench& bench) {
  constexpr int kIntervals = 4000;
  Profile profile{bench.window()};
  const double step = (profile.window.high - profile.window.low) / kIntervals;
  for (int i = 0; i <= kIntervals; ++i) {
    const double value = bench.at(profile.window.low + i * step).value;
    const double weight = i == 0 || i == kIntervals ? 1 : i % 2 == 1 ? 4 : 2;
    profile.area += weight * value * step / 3;
    profile.height = std::max(profile.height, value);
  }
  profile.edge = std::max(bench.at(profile.window.low).value, bench.at(profile.window.high).value);
  return profile;
}

TEST(PFTF05, TheBroadenedComponentReachesAsFarAsItsWholeGaussian) {
  for (const double times : {0.0, 2.0, 4.0}) {
    SCOPED_TRACE(times);
    const double esig = times * kSigma;
    const PeakBench five = benchOf(5, square(kSigma), esig);
    const PeakBench two = benchOf(2, square(kSigma) + square(esig), 0);
    ASSERT_NEAR(five.prepared.parameters.value[ESIG], esig, 1e-4 * kSigma);

    const Profile broadened = profileOf(five);
    const Profile reference = profileOf(two);
    EXPECT_NEAR(broadened.window.low, reference.window.low, 1e-3);
    EXPECT_NEAR(broadened.window.high, reference.window.high, 1e-3);
    EXPECT_NEAR(broadened.area, reference.area, 1e-3);
    EXPECT_NEAR(broadened.edge / broadened.height, reference.edge / reference.height, 1e-3);

    // And it is that convolution, by quadrature, at every point.
    const auto& p = two.prepared.parameters.value;
    const physics::Profile physical =
        physics::twoDecaysAndLorentzian({p[SWCH], p[TAUF], p[TAUS], p[SIGM], p[GAMM]});
    const double position = five.peak.centre.position;
    for (double x = broadened.window.low; x <= broadened.window.high; x += 3) {
      EXPECT_NEAR(five.at(x).value, physical(x - position), 1e-3 * broadened.height) << x;
    }
  }
}

}  // namespace
}  // namespace talvex
