/*
 * Checks the least-squares matrix by fitting functions whose exact answer is known. Rows of
 * derivatives are summed into the matrix, which is then inverted in place and turned into shifts
 * and esds; correlations are read only after the inversion. The tests also cover badly scaled,
 * dependent and missing variables, the limit on size and derivatives that are not finite.
 */
#include "lib/lsq/normal_matrix.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "small_problem.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

struct Fit : SmallProblem {
  /// Fits `observed(x)` on 1000 points from 0 to 1 with the functions that `derivatives(x)` lists.
  template <class Derivatives, class Observed>
  Fit(const std::string& cards, Derivatives derivatives, Observed observed) {
    table = variablesFrom(cards);
    matrix = MATSET(table.basicCount());
    for (int point = 0; point < 1000; ++point) {
      const double x = point / 999.0;
      // Root weight 2 for each point makes the variances a quarter of those at unit weight. With
      // the 9 given to `MATSHF` the esds are therefore scaled by 3 / 2, the 1.5 in the expected
      // values below.
      matrix.MATTOT(derivatives(x), 2, observed(x));
    }
    MATINV(matrix, table, vocabulary, listing);
    solution = MATSHF(matrix, 9, table, vocabulary);
  }

  LsqParameterTable table;
  NormalMatrix matrix;
  LsqSolution solution;
};

// Observations on this line make the solved shifts equal to 3 and 5 outright, as there is no
// starting model to subtract.
double line(double x) { return 3 + 5 * x; }

TEST(NormalMatrix, HoldsThePlainSumsAtEveryMoment) {
  constexpr int kOrder = 7;
  NormalMatrix matrix = MATSET(kOrder);
  Matrix expected(kOrder, kOrder + 1);
  for (int point = 0; point < 300; ++point) {
    std::vector<double> row(kOrder + 1);
    for (int i = 0; i <= kOrder; ++i) {
      // Odd columns are filled at each point, while an even column i is non-zero only within 24
      // points of 40i. Columns thus enter and leave the sums at different times, and a shortcut
      // that skips zeros would show up.
      if (i % 2 == 1 || std::abs(point - 40 * i) < 25) row[i] = std::sin(point * (i + 1.0));
    }
    const double rootWeight = 1 + point % 3;
    matrix.MATTOT(row, rootWeight, row[kOrder]);
    for (int i = 0; i < kOrder; ++i) {
      for (int j = 0; j <= kOrder; ++j) {
        expected(i, j) += square(rootWeight) * row[i] * row[j];
        // Compared after each point and in both triangles, so sums that are held back or kept for
        // one half only must still read correctly.
        ASSERT_NEAR(j < kOrder ? matrix.ELEMAT(i, j) : matrix.rightHandSide(i), expected(i, j),
                    1e-10);
      }
    }
  }
}

TEST(NormalMatrix, FitsAStraightLineWhateverItsUnits) {
  for (const double unit : {1.0, 1e-20, 1e20}) {
    Fit fit(
        "L VARY BACK 1 BACK 2",
        [&](double x) {
          return std::vector{1.0, x * unit};
        },
        line);
    EXPECT_EQ(fit.listed(), "");
    EXPECT_NEAR(fit.solution.shifts[0], 3, 1e-10);
    EXPECT_NEAR(fit.solution.shifts[1] * unit, 5, 1e-10);
    const double spread = 1000 * 1001 / (12.0 * 999);  // sum of (x - 1/2)^2
    // The textbook variance of an intercept: 1/n plus the squared mean of x, 0.25, over the
    // spread.
    EXPECT_NEAR(fit.solution.esds[0], 1.5 * std::sqrt(0.001 + 0.25 / spread), 1e-10);
    EXPECT_NEAR(fit.solution.esds[1] * unit, 1.5 / std::sqrt(spread), 1e-10);

    // The correlation is -0.8658.
    MATCOR(fit.matrix, 86, fit.table, fit.vocabulary, fit.listing);
    MATCOR(fit.matrix, 87, fit.table, fit.vocabulary, fit.listing);
    EXPECT_EQ(fit.listed(),
              "\n Correlations above  86 per cent:\n  BACK 1    -  BACK 2        -86\n"
              "\n No correlations found above  87 per cent\n");
  }
}

TEST(NormalMatrix, SolvesAStronglyCorrelatedProblem) {
  const auto powers = [](double x) {
    std::vector<double> values;
    for (int power = 0; power < 8; ++power) values.push_back(std::pow(x, power));
    return values;
  };
  const Fit fit("L VARY ALL X ALL Y", powers, line);
  EXPECT_EQ(fit.listed(), "");
  // The first eight powers of x are so nearly dependent that rounding grows, hence tolerances much
  // wider than for the straight line.
  EXPECT_NEAR(fit.solution.shifts[1], 5, 1e-4);
  EXPECT_NEAR(fit.solution.shifts[7], 0, 1e-3);
}

TEST(NormalMatrix, FudgesAVariableThatEarlierOnesAccountFor) {
  // The third function is the difference of two nearly equal ones, which magnifies the rounding.
  for (const double slope : {1.0, 0.03, 1e-3, 7e-5}) {
    Fit fit(
        "L VARY ALL X",
        [&](double x) {
          // The third function equals (second - first) / (3 slope), so it is the later of the
          // dependent variables that gets fudged. Its shift and esd are zero, and the other three
          // still fit the line.
          return std::vector{1.0, 1 + slope * x, x / 3, std::cos(9 * x)};
        },
        line);
    EXPECT_EQ(fit.shown(),
              "\n WARNING ** Ill conditioning for basic variable number   3 O3   X    *S1 *P1"
              " it was fudged\n");
    EXPECT_NEAR(fit.solution.shifts[1] * slope, 5, 1e-3);
    EXPECT_EQ(fit.solution.shifts[2], 0);
    EXPECT_EQ(fit.solution.esds[2], 0);
    EXPECT_NEAR(fit.solution.shifts[3], 0, 1e-3);

    MATCOR(fit.matrix, 0, fit.table, fit.vocabulary, fit.listing);
    EXPECT_THAT(fit.listed(), HasSubstr("\n  O3   X       0    0    0    0" + std::string(80, ' ') +
                                        " O3   X   \n"));
  }
}

TEST(NormalMatrix, LeavesAloneAVariableThatNothingDependsOn) {
  for (const double noise : {0.0, 1e-15}) {
    const Fit fit(
        "L VARY O1 X BACK 1",
        [&](double x) {
          // A derivative of 1e-15 for this coordinate must be treated like none at all.
          return std::vector{noise * x, 1.0};
        },
        line);
    EXPECT_THAT(fit.shown(),
                HasSubstr("zero diagonal element for basic variable number    1  O1   X    *S1"));
    EXPECT_EQ(fit.solution.shifts[0], 0);
    // With no data the variable keeps a unit diagonal, so its esd is just the root of the 9 passed
    // to `MATSHF`. The constant beside it takes the mean of the line, 3 + 5 / 2.
    EXPECT_EQ(fit.solution.esds[0], 3);
    EXPECT_NEAR(fit.solution.shifts[1], 5.5, 1e-10);
  }
}

TEST(NormalMatrix, StopsOnTooManyVariablesOrADerivativeThatIsNotFinite) {
  EXPECT_EQ(MATSET(157).order(), 157);
  EXPECT_THAT(stopMessage([] { MATSET(158); }),
              HasSubstr("MATSZ given as 12575 and needs to be  at least 12720 for  158 basic"));
  // The second derivative is the bad one, and the second variable on the card is O2 ITF, so the
  // message has to name that parameter.
  const auto broken = [](double) {
    return std::vector{1.0, std::numeric_limits<double>::quiet_NaN()};
  };
  EXPECT_THAT(stopMessage([&] { Fit("L VARY TFAC O2 ITF", broken, line); }), HasSubstr("O2   ITF"));
}

}  // namespace
}  // namespace talvex
