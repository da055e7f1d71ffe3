/*
 * Checks the tables that peak values are read from, which are made from the Fourier transform of a
 * shape. HermiteTable is tested alone on a cubic. PeakTabulator then turns spectra into PeakTable
 * objects, which are compared with a closed form, a quadrature, combinations of other tables and
 * their own differences. The first two comparisons get their reach, step and period from tableOf,
 * while the later tests set these by hand.
 */
#include "pf/peak_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pf/time_of_flight_spectra.h"

namespace talvex {
namespace {

using namespace flight;

constexpr auto kAll = std::bitset<kMaxPeakParameters>(0xff);

TEST(HermiteTable, IsExactForACubicAndContinuousInValueAndSlopeEverywhere) {
  // A cubic is reproduced exactly by the interpolation; past the ends each column goes on as the
  // exponential with the value and slope of the end row.
  const auto cubic = [](double x) { return 5 + x * x * (-0.4 + 0.03 * x); };
  const auto cubicSlope = [](double x) { return x * (-0.8 + 0.09 * x); };
  // The step is 0.5, with 6 rows below 0, 4 above and 2 columns, so the rows run from x = -3 to 2.
  HermiteTable table(0.5, 6, 4, 2);
  for (int row = -6; row <= 4; ++row) {
    const double x = 0.5 * row;
    table.value(row, 0) = cubic(x);
    // Slopes are stored per row and not per unit of x, hence the factor 0.5, the step. What
    // interpolate returns is the slope of the first column per unit of x.
    table.slope(row, 0) = 0.5 * cubicSlope(x);
    table.value(row, 1) = 3 * cubic(x);
    table.slope(row, 1) = 1.5 * cubicSlope(x);
  }
  double values[2];
  for (const double x : {-2.99, -2.2, -0.25, 0.0, 0.3, 1.0, 1.999}) {
    EXPECT_NEAR(table.interpolate(x, values), cubicSlope(x), 1e-12) << x;
    EXPECT_NEAR(values[0], cubic(x), 1e-12) << x;
    EXPECT_NEAR(values[1], 3 * cubic(x), 1e-12) << x;
  }
  for (const double end : {-3.0, 2.0}) {
    double inside[2];
    double outside[2];
    const double slopeInside = table.interpolate(end - 1e-12 * end, inside);
    const double slopeOutside = table.interpolate(end + 1e-12 * end, outside);
    EXPECT_NEAR(inside[0], outside[0], 1e-8) << end;
    EXPECT_NEAR(inside[1], outside[1], 1e-8) << end;
    EXPECT_NEAR(slopeInside, slopeOutside, 1e-7) << end;
  }
  // The value falls away exponentially, at the rate that the end row gives.
  const double rate = cubicSlope(2) / cubic(2);
  ASSERT_LT(rate, 0);
  table.interpolate(5, values);
  // Here cubic(2) is 3.64 and its slope -1.24, a rate of -0.341, so 3 past the end the value is
  // 3.64 * exp(-1.022), about 1.31.
  EXPECT_NEAR(values[0], cubic(2) * std::exp(3 * rate), 1e-12);
}

/// A decay exp(-t / tau) / tau convolved with a Gaussian of standard deviation sigma, in closed
/// form.
double decayedGaussian(double tau, double sigma, double x) {
  const double z = (sigma / tau - x / sigma) / std::sqrt(2.0);
  const double gaussian = std::exp(-0.5 * square(x / sigma));
  // This single exponential equals exp(z * z) times the Gaussian. Kept apart they fail for a large
  // negative z: with sigma 0.1, tau 1 and x 40, exp(z * z) overflows while the Gaussian is 0, and
  // the product is not a number.
  if (z < 0) return std::exp(square(sigma / tau) / 2 - x / tau) * std::erfc(z) / (2 * tau);
  // For larger z, exp(z * z) would in the end overflow while erfc(z) vanishes, so the series takes
  // over at 5, where its first dropped term is 1.7e-5 and shrinking.
  if (z < 5) return std::exp(z * z) * std::erfc(z) * gaussian / (2 * tau);
  // exp(z^2) erfc(z), from its asymptotic series
  const double scaled =
      (1 - 0.5 / (z * z) + 0.75 / std::pow(z, 4) - 1.875 / std::pow(z, 6)) / (z * std::sqrt(kPi));
  return scaled * gaussian / (2 * tau);
}

/// The same convolved further with a Lorentzian of full width `gamma`, by the substitution
/// y = gamma / 2 tan(theta), which makes the Lorentzian an even density in theta.
double decayedVoigt(double tau, double sigma, double gamma, double x) {
  constexpr int kSteps = 20000;
  double sum = 0;
  for (int i = 0; i < kSteps; ++i) {
    // Equal steps in theta carry equal weight, so the result is a plain mean, and the midpoints
    // keep clear of the right angles, where the tangent has no bound.
    const double theta = kPi * ((i + 0.5) / kSteps - 0.5);
    sum += decayedGaussian(tau, sigma, x - gamma / 2 * std::tan(theta));
  }
  return sum / kSteps;
}

/// Tabulates with the reach that a window from `below` to `above` gives.
PeakTable tableOf(const PeakTabulator::Spectrum& spectrum, double sigma, double gamma, double decay,
                  double below, double above, int order = 1) {
  // What lies past the period folds back into the table, so the period has to cover the slow decay
  // too. For sigma 0.3 and decays of 2 and 6 in equal shares, below is 1.5 and above about 32.0;
  // 1.5 + 8 * 6 = 49.5 exceeds 41.5, and the period is 61.9.
  TableReach reach{.below = 1.25 * below,
                   .above = 1.25 * above,
                   .step = std::hypot(0.4 * sigma, 0.12 * gamma),
                   .period = 1.25 * std::max(below + above + std::max(0.25 * above, 60 * gamma),
                                             below + 8 * decay)};
  return *PeakTabulator().tabulate(spectrum, reach, order, kAll);
}

TEST(PeakTable, FollowsTheClosedFormOfADecayedGaussianAtEveryPoint) {
  // Narrow and broad Gaussians beside fast and slow decays; a share of each.
  const struct {
    double share, fast, slow, sigma;
  } cases[] = {{0.5, 2, 6, 0.3}, {0.3, 6, 20, 9}, {0.8, 1, 40, 0.1}, {0.5, 30, 60, 50}};
  for (const auto& c : cases) {
    const PeakValues p = {c.share, c.fast, c.slow, c.sigma};
    const auto spectrum = [&](double omega) { return decaysAndGaussian(p, omega); };
    const double below = 5 * c.sigma;
    const double above = std::hypot(5 * c.sigma, 8 * (c.share * c.fast + (1 - c.share) * c.slow));
    const PeakTable table = tableOf(spectrum, c.sigma, 0, c.slow, below, above);
    const auto physics = [&](double x) {
      return c.share * decayedGaussian(c.fast, c.sigma, x) +
             (1 - c.share) * decayedGaussian(c.slow, c.sigma, x);
    };
    double height = 0;
    for (int i = 0; i <= 4000; ++i)
      height = std::max(height, physics(std::lerp(-below, above, i / 4000.0)));
    double worst = 0;
    double area = 0;
    double expectedArea = 0;
    constexpr int kPoints = 20000;
    for (int i = 0; i < kPoints; ++i) {
      const double x = std::lerp(-below, above, (i + 0.5) / kPoints);
      const double found = table.at(x).value;
      worst = std::max(worst, std::abs(found - physics(x)));
      EXPECT_GE(found, 0);
      area += found;
      expectedArea += physics(x);
    }
    const double width = (above + below) / kPoints;
    EXPECT_LT(worst / height, 1e-3) << c.fast << " " << c.sigma;
    // The area is compared with that of the closed form over the same window and not with 1, since
    // the window cuts off part of the tail.
    EXPECT_NEAR(area * width, expectedArea * width, 1e-3) << c.fast << " " << c.sigma;
  }
}

TEST(PeakTable, FollowsADecayedVoigtByQuadratureAtEveryPoint) {
  const struct {
    double sigma, gamma;
    int order;
  } cases[] = {{4, 3, 1}, {0.5, 6, 1}, {0.5, 6, 3}, {10, 0.5, 2}};
  for (const auto& c : cases) {
    const PeakValues p = {1, 5, 5, c.sigma, c.gamma};
    const auto spectrum = [&](double omega) { return FTSUB2(p, omega); };
    const double below = 5 * c.sigma + 10 * c.gamma;
    const double above = std::hypot(5 * c.sigma, 8 * 5) + 10 * c.gamma;
    const PeakTable table = tableOf(spectrum, c.sigma, c.gamma, 5, below, above, c.order);
    std::vector<double> xs;
    for (int i = 0; i <= 300; ++i) xs.push_back(std::lerp(-below, above, std::pow(i / 300.0, 2)));
    // The first set is densest at the low edge; these points crowd towards 0 from below. Each of
    // the 362 points costs 20000 steps in decayedVoigt.
    for (int i = 0; i <= 60; ++i) xs.push_back(std::lerp(0.0, -below, std::pow(i / 60.0, 2)));
    double height = 0;
    std::vector<double> expected;
    for (const double x : xs) {
      expected.push_back(decayedVoigt(5, c.sigma, c.gamma, x));
      height = std::max(height, expected.back());
    }
    for (int i = 0; i < countOf(xs); ++i) {
      EXPECT_NEAR(table.at(xs[i]).value, expected[i], 1e-3 * height)
          << c.sigma << " " << c.gamma << " at " << xs[i];
    }
  }
}

TEST(PeakTable, OneWeightedTransformEqualsTheExtrapolationFromThreePeriods) {
  const PeakValues p = {0.4, 2, 5, 0.5, 0.8};
  const auto spectrum = [&](double omega) { return FTSUB2(p, omega); };
  const auto ofPeriod = [&](double period, int order) {
    TableReach reach{.below = 16, .above = 16, .step = 1, .period = period};
    return *PeakTabulator().tabulate(spectrum, reach, order, kAll);
  };
  const PeakTable once = ofPeriod(64, 1);
  const PeakTable twice = ofPeriod(128, 1);
  const PeakTable four = ofPeriod(256, 1);
  const PeakTable second = ofPeriod(64, 2);
  const PeakTable third = ofPeriod(64, 3);
  for (const double x : {-15.5, -3.2, 0.0, 0.7, 9.9}) {
    const double a = once.at(x).value;
    const double b = twice.at(x).value;
    const double c = four.at(x).value;
    // Lorentzian tails fall as 1 / x^2, so the leading error from folding shrinks 4 times when the
    // period doubles: an error e in a is e / 4 in b, and -e / 3 + (4 / 3) * (e / 4) = 0.
    EXPECT_NEAR(second.at(x).value, -a / 3 + 4 * b / 3, 1e-14) << x;
    // These weights add up to 1 and cancel the errors in 1 / period^2 and in 1 / period^4.
    EXPECT_NEAR(third.at(x).value, a / 45 - 4 * b / 9 + 64 * c / 45, 1e-14) << x;
  }
}

TEST(PeakTable, ColumnsThatAreUnwantedOrWithoutEffectAreExactlyZero) {
  const auto onlyFastDecay = [](double omega) { return FTSUB2({1, 2, 5, 1.5, 0.8}, omega); };
  const TableReach reach{.below = 20, .above = 40, .step = 0.5, .period = 80};
  const PeakTable full = *PeakTabulator().tabulate(onlyFastDecay, reach, 1, kAll);
  const PeakTable some = *PeakTabulator().tabulate(onlyFastDecay, reach, 1, 1 << SIGM);
  // The last offset lies past the requested reach of 40, so the zeros must hold there too; a
  // column that became not-a-number would fail the exact comparison.
  for (const double offset : {-2.5, 0.0, 7.25, 45.0}) {
    const PeakValue all = full.at(offset);
    const PeakValue few = some.at(offset);
    EXPECT_EQ(all.byParameter[TAUS], 0);
    EXPECT_EQ(few.byParameter[TAUF], 0);
    EXPECT_NEAR(few.value, all.value, 1e-15);
    EXPECT_NEAR(few.byParameter[SIGM], all.byParameter[SIGM], 1e-15);
  }
}

TEST(PeakTable, SlopesAreThoseOfTheValues) {
  const PeakValues p = {0.4, 2, 5, 0.5, 0.8};
  const TableReach reach{.below = 10, .above = 30, .step = 0.2, .period = 60};
  const PeakTable table =
      *PeakTabulator().tabulate([&](double omega) { return FTSUB2(p, omega); }, reach, 1, kAll);
  for (const double x : {-3.0, -0.5, 0.05, 1.3, 12.0}) {
    constexpr double kChange = 1e-5;
    const double difference =
        (table.at(x + kChange).value - table.at(x - kChange).value) / (2 * kChange);
    // Moving the peak up lowers the offset from it, so byPosition is minus the slope in x.
    EXPECT_NEAR(-table.at(x).byPosition, difference, 1e-7) << x;
  }
}

}  // namespace
}  // namespace talvex
