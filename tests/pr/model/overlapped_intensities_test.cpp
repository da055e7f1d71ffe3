#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pr/model/observed_intensities.h"

namespace talvex {
namespace {

/// Gaussian peaks on a flat background, every 0.01 degrees, each with its own multiplicity: by
/// default two of them close together and one far off, whose windows do not meet theirs.
struct PeakRow {
  static constexpr double kSigma = 0.1;
  static constexpr double kBackground = 200;
  static constexpr double kReach = 8 * kSigma;
  std::vector<double> centres;
  std::vector<double> multiplicities;
  std::vector<double> intensities;
  std::vector<double> widths;  ///< the standard deviation of each Gaussian, in degrees

  explicit PeakRow(double separation, double third = 46)
      : centres{40, 40 + separation, third},
        multiplicities{1, 1, 1},
        intensities{3000, 1500, 2000},
        widths{kSigma, kSigma, kSigma} {}
  int count() const { return countOf(centres); }

  std::vector<double> abscissae() const {
    std::vector<double> x;
    for (double at = 38; at <= 48; at += 0.01) x.push_back(at);
    return x;
  }
  /// Counts that reflection `r` gives at `x` for an intensity of 1, nothing outside its window.
  double profile(int r, double x) const {
    const double offset = x - centres[r];
    if (std::abs(offset) > kReach) return 0;
    return multiplicities[r] * std::exp(-0.5 * square(offset / widths[r])) /
           (widths[r] * std::sqrt(2 * std::numbers::pi));
  }
  double calculated(double x, const std::vector<double>& given) const {
    double sum = kBackground;
    for (int r = 0; r < count(); ++r) sum += given[r] * profile(r, x);
    return sum;
  }
  double calculated(double x) const { return calculated(x, intensities); }
  Phase phase() const {
    Phase phase;
    phase.type = RefinementType::kLEBI;
    for (const double centre : centres) {
      Reflection reflection;
      reflection.position = static_cast<Real>(centre);
      reflection.window = {centre - kReach, centre + kReach};
      phase.reflections.push_back(reflection);
    }
    phase.sources.resize(1);
    phase.sources[0].endReflection = count();
    return phase;
  }
};

/// The esds of the program: the points shared out, with weights from the true counts.
std::vector<double> programEsds(const PeakRow& peaks) {
  const Phase phase = peaks.phase();
  std::vector<ObservedIntensity> found(peaks.count());
  IntensityNormalMatrix normal(phase);
  for (const double x : peaks.abscissae()) {
    std::vector<Contribution> contributions;
    for (int r = 0; r < peaks.count(); ++r) {
      if (peaks.profile(r, x) > 0)
        contributions.push_back({r, peaks.intensities[r], peaks.profile(r, x)});
    }
    if (contributions.empty()) continue;
    const double weight = 1 / peaks.calculated(x);
    shareObservation(contributions, peaks.calculated(x), weight, PeakRow::kBackground,
                     peaks.calculated(x) - PeakRow::kBackground, found);
    normal.add(contributions, weight);
  }
  normal.freeOverlaps(found);
  std::vector<double> esds;
  for (const ObservedIntensity& intensity : found) esds.push_back(intensity.esd());
  return esds;
}

/// Half the matrix of second differences of chi squared in the intensities `free`, the others held:
/// chi squared is a paraboloid in them, and this is its normal matrix.
std::vector<std::vector<double>> curvature(const PeakRow& peaks, const std::vector<int>& free) {
  const auto chiSquared = [&](const std::vector<double>& intensities) {
    double sum = 0;
    for (const double x : peaks.abscissae()) {
      sum += square(peaks.calculated(x) - peaks.calculated(x, intensities)) / peaks.calculated(x);
    }
    return sum;
  };
  const double by = 1;
  std::vector<std::vector<double>> h(free.size(), std::vector<double>(free.size()));
  for (int i = 0; i < countOf(free); ++i) {
    for (int j = 0; j < countOf(free); ++j) {
      const auto at = [&](double di, double dj) {
        std::vector<double> intensities = peaks.intensities;
        intensities[free[i]] += di;
        intensities[free[j]] += dj;
        return chiSquared(intensities);
      };
      h[i][j] = (at(by, by) - at(by, -by) - at(-by, by) + at(-by, -by)) / (4 * by * by) / 2;
    }
  }
  return h;
}

/// The esds of least squares for the three intensities, the matrix inverted by cofactors.
std::array<double, 3> leastSquaresEsds(const PeakRow& peaks) {
  const std::vector<std::vector<double>> h = curvature(peaks, {0, 1, 2});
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

/// The esd of least squares for intensity `r` and `other` free, the rest held.
double leastSquaresEsd(const PeakRow& peaks, int r, int other) {
  const std::vector<std::vector<double>> h = curvature(peaks, {r, other});
  return std::sqrt(h[1][1] / (h[0][0] * h[1][1] - h[0][1] * h[1][0]));
}

/// The esd of least squares for intensity `free[0]`, with the intensities `free` free and the rest
/// held: the matrix of second differences, inverted by Gauss-Jordan elimination.
double leastSquaresEsd(const PeakRow& peaks, const std::vector<int>& free) {
  std::vector<std::vector<double>> h = curvature(peaks, free);
  const int n = countOf(free);
  std::vector<std::vector<double>> inverse(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i) inverse[i][i] = 1;
  for (int pivot = 0; pivot < n; ++pivot) {
    const double divisor = h[pivot][pivot];
    for (int j = 0; j < n; ++j) {
      h[pivot][j] /= divisor;
      inverse[pivot][j] /= divisor;
    }
    for (int row = 0; row < n; ++row) {
      if (row == pivot) continue;
      const double factor = h[row][pivot];
      for (int j = 0; j < n; ++j) {
        h[row][j] -= factor * h[pivot][j];
        inverse[row][j] -= factor * inverse[pivot][j];
      }
    }
  }
  return std::sqrt(inverse[0][0]);
}

TEST(OverlappedIntensities, TheEsdsAreThoseOfLeastSquaresOnTheSameProfile) {
  // From peaks a whole width apart to peaks almost on top of each other, whose esds grow many
  // times over; the one far off keeps the esd of its peak alone.
  for (const double separation : {0.3, 0.1, 0.03, 0.01}) {
    const PeakRow peaks{separation};
    const std::vector<double> found = programEsds(peaks);
    const std::array<double, 3> expected = leastSquaresEsds(peaks);
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(found[r] / expected[r], 1, 1e-5) << separation << " " << r;
    }
  }
  const PeakRow close{0.01};
  const PeakRow apart{5};
  EXPECT_GT(programEsds(close)[0], 10 * programEsds(apart)[0]);
  EXPECT_NEAR(programEsds(close)[2] / programEsds(apart)[2], 1, 1e-6);
}

TEST(OverlappedIntensities, PeaksThatCoincideEachHaveTheEsdOfTheirPeakWithTheOtherHeld) {
  // Nothing parts them, so rather than an esd that is infinite, or no number, each has that of
  // least squares on its own peak: 1 / sqrt(sum w p^2), with the weights of both peaks' counts.
  const PeakRow peaks{0};
  double information = 0;
  for (const double x : peaks.abscissae())
    information += square(peaks.profile(0, x)) / peaks.calculated(x);
  const std::vector<double> found = programEsds(peaks);
  EXPECT_NEAR(found[0] * std::sqrt(information), 1, 1e-9);
  EXPECT_NEAR(found[1] * std::sqrt(information), 1, 1e-9);
}

TEST(OverlappedIntensities,
     PeaksThatCoincideBesideANeighbourHaveTheEsdsOfLeastSquaresWithTheOtherHeld) {
  // A pair that nothing parts, the same peak or within a hair of it, with a third peak a little
  // over a width away that overlaps both. Least squares can give each of the pair an esd only with
  // the other held, and the third free beside it; the third has the esd that it has beside either.
  // The multiplicities make the pair's peaks of different heights, in either order.
  struct Case {
    double separation;
    std::vector<double> multiplicities;
  };
  for (const Case& tried : {Case{0, {1, 1, 1}}, Case{0, {2, 1, 1}}, Case{0, {1, 4, 2}},
                            Case{2e-5, {1, 1, 1}}, Case{2e-5, {1, 4, 2}}}) {
    PeakRow peaks{tried.separation, 40.12};
    peaks.multiplicities = tried.multiplicities;
    const std::vector<double> found = programEsds(peaks);
    const std::string named =
        std::to_string(tried.separation) + " " + std::to_string(tried.multiplicities[1]);
    EXPECT_NEAR(found[0] / leastSquaresEsd(peaks, 0, 2), 1, 1e-7) << named;
    EXPECT_NEAR(found[1] / leastSquaresEsd(peaks, 1, 2), 1, 1e-7) << named;
    EXPECT_NEAR(found[2] / leastSquaresEsd(peaks, 2, 0), 1, 1e-7) << named;
    // The neighbour's overlap counts: the esds are well above those of the peaks alone.
    EXPECT_GT(found[0], 1.3 * programEsds(PeakRow{tried.separation})[0] / tried.multiplicities[0])
        << named;
  }
}

TEST(OverlappedIntensities, EsdsStayBoundedWhereManyPeaksLieWithinAHair) {
  // Forty peaks, each a few thousandths of a width from the next, as in a cell with one long axis:
  // the normal matrix is singular but for rounding, and its inverse would be ruled by the rounding.
  // Every esd stays between that of its peak alone and a thousand times that.
  PeakRow peaks{0};
  peaks.centres.clear();
  for (int k = 0; k < 40; ++k) peaks.centres.push_back(40 + 3e-4 * k + 1e-5 * (k % 3));
  peaks.centres.push_back(46);
  peaks.multiplicities.assign(peaks.centres.size(), 1);
  peaks.widths.assign(peaks.centres.size(), PeakRow::kSigma);
  peaks.intensities.assign(peaks.centres.size(), 100);
  const std::vector<double> found = programEsds(peaks);
  std::vector<double> alone;
  for (int r = 0; r < peaks.count(); ++r) {
    double information = 0;
    for (const double x : peaks.abscissae())
      information += square(peaks.profile(r, x)) / peaks.calculated(x);
    alone.push_back(1 / std::sqrt(information));
  }
  for (int r = 0; r < peaks.count(); ++r) {
    EXPECT_TRUE(std::isfinite(found[r])) << r;
    EXPECT_GE(found[r], alone[r] * (1 - 1e-9)) << r;
    EXPECT_LE(found[r], alone[r] * (1000 + 1e-6)) << r;
  }
  EXPECT_NEAR(found.back() / alone.back(), 1, 1e-9);
}

TEST(OverlappedIntensities, GroupsOfThreeOrMoreHaveTheEsdsOfLeastSquaresWithTheRestOfTheGroupHeld) {
  // Each member of a group that nothing parts has the esd of least squares with the other members
  // held and every other peak free; a peak beside the group has its own with the group's first
  // member free and the rest of it held, since only the group's sum is known. The groups lie at
  // 40 degrees, with neighbours 0.12 degrees (a little over a width) away, in any order of the
  // list. Where a member's peak is not quite its partner's (a width or a position a thousandth
  // of a width off, which still nothing parts), its esd is that of its partner in proportion to
  // its peak, and so right to a few parts in ten thousand only.
  struct Case {
    std::vector<double> centres;
    std::vector<double> multiplicities;
    std::vector<double> widths;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {{40, 40, 40, 40.12}, {1, 2, 3, 1}, {0.1, 0.1, 0.1, 0.1}, 1e-7},
      {{40, 40, 40, 40, 40.12}, {1, 2, 3, 1, 1}, {0.1, 0.1, 0.1, 0.1, 0.1}, 1e-7},
      {{40.12, 40, 40, 40}, {1, 2, 3, 1}, {0.1, 0.1, 0.1, 0.1}, 1e-7},
      {{40, 40.12, 40, 40}, {3, 2, 1, 1}, {0.1, 0.1, 0.1, 0.1}, 1e-7},
      {{40, 40, 40.12, 40, 40.24}, {1, 2, 3, 1, 1}, {0.1, 0.1, 0.1, 0.1, 0.1}, 1e-7},
      {{40, 40, 40, 40.12}, {1, 2, 3, 1}, {0.1, 0.1, 0.10005, 0.1}, 1e-3},
      {{40, 40, 40.0001, 40.12}, {1, 2, 3, 1}, {0.1, 0.1, 0.1, 0.1}, 1e-3},
  };
  for (int c = 0; c < countOf(cases); ++c) {
    PeakRow peaks{0};
    peaks.centres = cases[c].centres;
    peaks.multiplicities = cases[c].multiplicities;
    peaks.widths = cases[c].widths;
    peaks.intensities.assign(peaks.centres.size(), 1000);
    const auto inGroup = [&](int r) { return std::abs(peaks.centres[r] - 40) < 0.001; };
    int firstOfGroup = 0;
    while (!inGroup(firstOfGroup)) ++firstOfGroup;
    const std::vector<double> found = programEsds(peaks);
    for (int r = 0; r < peaks.count(); ++r) {
      std::vector<int> free = {r};
      for (int k = 0; k < peaks.count(); ++k) {
        if (k != r && (!inGroup(k) || (!inGroup(r) && k == firstOfGroup))) free.push_back(k);
      }
      EXPECT_NEAR(found[r] / leastSquaresEsd(peaks, free), 1, cases[c].tolerance)
          << "case " << c << ", peak " << r;
    }
  }
}

}  // namespace
}  // namespace talvex
