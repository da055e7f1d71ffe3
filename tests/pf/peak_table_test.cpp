#include "pf/peak_table.h"

#include <gtest/gtest.h>

#include "pf/time_of_flight_spectra.h"

namespace talvex {
namespace {

constexpr auto kAll = std::bitset<kMaxPeakParameters>(0xff);

/// Coarse for its Gaussian, so that the highest frequencies count.
PeakSpectrum coarsePeak(double omega) { return FTSUB2({0.4, 2, 5, 0.5, 0.8}, omega); }

/// One row of a plain transform of `points` points at unit step, summed term by term.
double plainTransform(int points, int offset, int column) {
  double sum = 0;
  for (int k = -points / 2 - 1; k <= points / 2 - 2; ++k) {
    const double omega = kTwoPi * k / points;
    const PeakSpectrum spectrum = coarsePeak(omega);
    const Complex term = column == 0 ? spectrum.value : spectrum.byParameter[column - 1];
    sum += (term * std::polar(1.0, -omega * offset)).real();
  }
  return sum / points;
}

TEST(PeakTable, OneWeightedTransformEqualsTheExtrapolationFromThree) {
  const struct {
    int order;
    double of64, of128, of256;
  } cases[] = {
      {0, 1, 0, 0}, {2, -1.0 / 3, 4.0 / 3, 0}, {3, 1.0 / 45, -4.0 / 9, 64.0 / 45}, {4, 1, 0, 0}};
  for (const auto& c : cases) {
    const PeakTable table = *PeakTabulator().tabulate(coarsePeak, {32}, c.order, kAll);
    for (const int offset : {-32, -5, 0, 1, 14, 31}) {
      for (int column = 0; column <= 5; ++column) {
        EXPECT_NEAR(table.rows[PeakTable::kPeakRow + offset][column],
                    c.of64 * plainTransform(64, offset, column) +
                        c.of128 * plainTransform(128, offset, column) +
                        c.of256 * plainTransform(256, offset, column),
                    1e-14)
            << "order " << c.order << ", offset " << offset << ", column " << column;
      }
    }
  }
}

TEST(PeakTable, ColumnsThatAreUnwantedOrWithoutEffectAreExactlyZero) {
  const auto onlyFastDecay = [](double omega) { return FTSUB2({1, 2, 5, 1.5, 0.8}, omega); };
  const PeakTable full = *PeakTabulator().tabulate(onlyFastDecay, {32}, 1, kAll);
  const PeakTable some = *PeakTabulator().tabulate(onlyFastDecay, {32}, 1, 1 << flight::SIGM);
  for (const double offset : {-2.5, 0.0, 7.25}) {
    const PeakValue all = full.at(offset, MiddleRow::kNearest);
    const PeakValue few = some.at(offset, MiddleRow::kNearest);
    EXPECT_EQ(all.byParameter[flight::TAUS], 0);
    EXPECT_EQ(few.byParameter[flight::TAUF], 0);
    EXPECT_NEAR(few.value, all.value, 1e-15);
    EXPECT_NEAR(few.byParameter[flight::SIGM], all.byParameter[flight::SIGM], 1e-15);
  }
}

TEST(PeakTable, InterpolatesInTheChosenRowsAndNeverBeyondThem) {
  PeakTable table{};
  table.step = 2;
  for (int row = 0; row < PeakTable::kRows; ++row) {
    table.rows[row][0] = std::pow(row - PeakTable::kPeakRow, 3);
  }
  // The parabola through the cubes of n - 1, n and n + 1 exceeds the cube of n + p by p - p^3.
  const auto parabola = [](int n, double p) { return std::pow(n + p, 3) + p - p * p * p; };
  const struct {
    double steps, towardPeak, nearest;
  } cases[] = {{0.49, parabola(0, 0.49), parabola(0, 0.49)},
               {1.5, parabola(1, 0.5), parabola(2, -0.5)},
               {-0.5, parabola(0, -0.5), parabola(-1, 0.5)},
               {30.9, parabola(30, 0.9), 0},
               {31, 0, 0},
               {-31.9, parabola(-31, -0.9), 0},
               {-32, 0, 0},
               {1e30, 0, 0},
               {std::nan(""), 0, 0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(table.at(2 * c.steps, MiddleRow::kTowardPeak).value, c.towardPeak, 1e-9) << c.steps;
    EXPECT_NEAR(table.at(2 * c.steps, MiddleRow::kNearest).value, c.nearest, 1e-9) << c.steps;
  }
}

}  // namespace
}  // namespace talvex
