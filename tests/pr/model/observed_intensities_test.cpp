#include "pr/model/observed_intensities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace talvex {
namespace {

/// One Gaussian peak on a flat background, sampled every `step` degrees, as a calculated profile
/// is: the counts at a point do not depend on the step, as if each were counted for as long.
struct IsolatedPeak {
  double step = 0.05;
  double background = 0;
  static constexpr double kCentre = 50;
  static constexpr double kSigma = 0.12;
  static constexpr double kIntensity = 4000;

  std::vector<double> abscissae() const {
    std::vector<double> x;
    for (double at = kCentre - 8 * kSigma; at <= kCentre + 8 * kSigma; at += step) x.push_back(at);
    return x;
  }
  /// Counts for an intensity of 1.
  double profile(double x) const {
    return std::exp(-0.5 * square((x - kCentre) / kSigma)) /
           (kSigma * std::sqrt(2 * std::numbers::pi));
  }
  double calculated(double x, double intensity = kIntensity) const {
    return background + intensity * profile(x);
  }
};

/// Shares `observed` out to the peak, with weights from the true counts, as one pass would.
ObservedIntensity shared(const IsolatedPeak& peak, double intensity,
                         const std::vector<double>& observed) {
  std::vector<ObservedIntensity> found(1);
  const std::vector<double> x = peak.abscissae();
  for (int i = 0; i < countOf(x); ++i) {
    const Contribution contribution{0, intensity, peak.profile(x[i])};
    shareObservation({&contribution, 1}, observed[i], 1 / peak.calculated(x[i]), peak.background,
                     contribution.counts(), found);
  }
  return found[0];
}

/// The esd of a least-squares intensity: chi squared is a parabola in it, whose curvature is
/// 2 / esd^2. Taken here by differences of chi squared itself.
double leastSquaresEsd(const IsolatedPeak& peak) {
  const auto chiSquared = [&](double intensity) {
    double sum = 0;
    for (const double x : peak.abscissae()) {
      sum += square(peak.calculated(x) - peak.calculated(x, intensity)) / peak.calculated(x);
    }
    return sum;
  };
  const double by = 1;
  const double I = IsolatedPeak::kIntensity;
  const double curvature =
      (chiSquared(I + by) - 2 * chiSquared(I) + chiSquared(I - by)) / (by * by);
  return std::sqrt(2 / curvature);
}

TEST(ObservedIntensities, TheEsdIsThatOfLeastSquaresOnTheSameProfileAndShrinksWithTheStep) {
  for (const double background : {0.0, 300.0}) {
    double previous = 0;
    for (const double step : {0.04, 0.02, 0.01}) {
      const IsolatedPeak peak{step, background};
      std::vector<double> exact;
      for (const double x : peak.abscissae()) exact.push_back(peak.calculated(x));
      const ObservedIntensity found = shared(peak, IsolatedPeak::kIntensity, exact);
      EXPECT_NEAR(found.observed(), IsolatedPeak::kIntensity, 1e-6);
      EXPECT_NEAR(found.esd() / leastSquaresEsd(peak), 1, 1e-6) << background << " " << step;
      // Twice the points, each counted as long, tell the intensity root 2 better.
      if (previous > 0) {
        EXPECT_NEAR(previous / found.esd(), std::sqrt(2), 0.01);
      }
      previous = found.esd();
    }
  }
}

TEST(ObservedIntensities, TheEsdIsTheScatterOfTheSharedIntensityOverNoisyCounts) {
  // Counts with the noise of their esds, each shared out again and again to its fixed point as the
  // cycles would: the spread of what they end at is what the esd must say.
  const IsolatedPeak peak{0.02, 300};
  const std::vector<double> x = peak.abscissae();
  std::mt19937_64 random(20261230);
  const auto normal = [&] {
    // Box and Muller, so that the draws are the same with every library.
    const double u = (static_cast<double>(random() >> 11) + 0.5) / 9007199254740992.0;
    const double v = (static_cast<double>(random() >> 11) + 0.5) / 9007199254740992.0;
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
  };
  constexpr int kSets = 400;
  double sum = 0;
  double sumOfSquares = 0;
  double esd = 0;
  for (int set = 0; set < kSets; ++set) {
    std::vector<double> noisy;
    for (const double at : x)
      noisy.push_back(peak.calculated(at) + std::sqrt(peak.calculated(at)) * normal());
    double intensity = IsolatedPeak::kIntensity;
    for (int cycle = 0; cycle < 60; ++cycle) intensity = shared(peak, intensity, noisy).observed();
    sum += intensity;
    sumOfSquares += square(intensity);
    esd = shared(peak, intensity, noisy).esd();
  }
  const double mean = sum / kSets;
  const double scatter = std::sqrt((sumOfSquares - kSets * square(mean)) / (kSets - 1));
  EXPECT_NEAR(scatter / leastSquaresEsd(peak), 1, 0.1);
  EXPECT_NEAR(esd / leastSquaresEsd(peak), 1, 0.02);
}

}  // namespace
}  // namespace talvex
