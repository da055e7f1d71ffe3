#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "pr/model/observed_intensities.h"

namespace talvex {
namespace {

/// Gaussian peaks on a flat background, every 0.01 degrees: two of them close together and one far
/// off, whose windows do not meet theirs.
struct ThreePeaks {
  double separation = 0;  ///< of the first two, in degrees
  static constexpr double kSigma = 0.1;
  static constexpr double kBackground = 200;
  static constexpr double kReach = 8 * kSigma;
  static constexpr std::array<double, 3> kIntensities = {3000, 1500, 2000};

  std::array<double, 3> centres() const { return {40, 40 + separation, 46}; }
  std::vector<double> abscissae() const {
    std::vector<double> x;
    for (double at = 38; at <= 48; at += 0.01) x.push_back(at);
    return x;
  }
  /// Counts that reflection `r` gives at `x` for an intensity of 1, nothing outside its window.
  double profile(int r, double x) const {
    const double offset = x - centres()[r];
    if (std::abs(offset) > kReach) return 0;
    return std::exp(-0.5 * square(offset / kSigma)) / (kSigma * std::sqrt(2 * std::numbers::pi));
  }
  double calculated(double x, const std::array<double, 3>& intensities = kIntensities) const {
    double sum = kBackground;
    for (int r = 0; r < 3; ++r) sum += intensities[r] * profile(r, x);
    return sum;
  }
  Phase phase() const {
    Phase phase;
    phase.type = RefinementType::kLEBI;
    for (const double centre : centres()) {
      Reflection reflection;
      reflection.position = static_cast<Real>(centre);
      reflection.window = {centre - kReach, centre + kReach};
      phase.reflections.push_back(reflection);
    }
    phase.sources.resize(1);
    phase.sources[0].endReflection = 3;
    return phase;
  }
};

/// The esds of the program: the points shared out, with weights from the true counts.
std::array<double, 3> programEsds(const ThreePeaks& peaks) {
  const Phase phase = peaks.phase();
  std::vector<ObservedIntensity> found(3);
  IntensityNormalMatrix normal(phase);
  for (const double x : peaks.abscissae()) {
    std::vector<Contribution> contributions;
    for (int r = 0; r < 3; ++r) {
      if (peaks.profile(r, x) > 0)
        contributions.push_back({r, ThreePeaks::kIntensities[r], peaks.profile(r, x)});
    }
    if (contributions.empty()) continue;
    const double weight = 1 / peaks.calculated(x);
    shareObservation(contributions, peaks.calculated(x), weight, ThreePeaks::kBackground,
                     peaks.calculated(x) - ThreePeaks::kBackground, found);
    normal.add(contributions, weight);
  }
  normal.freeOverlaps(found);
  return {found[0].esd(), found[1].esd(), found[2].esd()};
}

/// The esds of least squares for the three intensities: chi squared is a paraboloid in them,
/// whose matrix of second differences is twice the normal matrix. That is inverted here by
/// cofactors.
std::array<double, 3> leastSquaresEsds(const ThreePeaks& peaks) {
  const auto chiSquared = [&](std::array<double, 3> intensities) {
    double sum = 0;
    for (const double x : peaks.abscissae()) {
      sum += square(peaks.calculated(x) - peaks.calculated(x, intensities)) / peaks.calculated(x);
    }
    return sum;
  };
  const double by = 1;
  double h[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const auto at = [&](double di, double dj) {
        std::array<double, 3> intensities = ThreePeaks::kIntensities;
        intensities[i] += di;
        intensities[j] += dj;
        return chiSquared(intensities);
      };
      h[i][j] = (at(by, by) - at(by, -by) - at(-by, by) + at(-by, -by)) / (4 * by * by) / 2;
    }
  }
  const auto cofactor = [&](int i) {
    const int a = (i + 1) % 3;
    const int b = (i + 2) % 3;
    return h[a][a] * h[b][b] - h[a][b] * h[b][a];
  };
  const double determinant = h[0][0] * cofactor(0) -
                             h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                             h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
  return {std::sqrt(cofactor(0) / determinant), std::sqrt(cofactor(1) / determinant),
          std::sqrt(cofactor(2) / determinant)};
}

TEST(OverlappedIntensities, TheEsdsAreThoseOfLeastSquaresOnTheSameProfile) {
  // From peaks a whole width apart to peaks almost on top of each other, whose esds grow many
  // times over; the one far off keeps the esd of its peak alone.
  for (const double separation : {0.3, 0.1, 0.03, 0.01}) {
    const ThreePeaks peaks{separation};
    const std::array<double, 3> found = programEsds(peaks);
    const std::array<double, 3> expected = leastSquaresEsds(peaks);
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(found[r] / expected[r], 1, 1e-5) << separation << " " << r;
    }
  }
  const ThreePeaks close{0.01};
  const ThreePeaks apart{5};
  EXPECT_GT(programEsds(close)[0], 10 * programEsds(apart)[0]);
  EXPECT_NEAR(programEsds(close)[2] / programEsds(apart)[2], 1, 1e-6);
}

TEST(OverlappedIntensities, PeaksThatCoincideEachHaveTheEsdOfTheirPeakWithTheOtherHeld) {
  // Nothing parts them, so rather than an esd that is infinite, or no number, each has that of
  // least squares on its own peak: 1 / sqrt(sum w p^2), with the weights of both peaks' counts.
  const ThreePeaks peaks{0};
  double information = 0;
  for (const double x : peaks.abscissae())
    information += square(peaks.profile(0, x)) / peaks.calculated(x);
  const std::array<double, 3> found = programEsds(peaks);
  EXPECT_NEAR(found[0] * std::sqrt(information), 1, 1e-9);
  EXPECT_NEAR(found[1] * std::sqrt(information), 1, 1e-9);
}

}  // namespace
}  // namespace talvex
