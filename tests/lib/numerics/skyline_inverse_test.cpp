#include <gmock/gmock.h>

#include <cmath>

#include "lib/numerics/matrix.h"
#include "lib/numerics/real.h"
#include "lib/numerics/skyline_matrix.h"

namespace talvex {
namespace {

/// A positive definite matrix with rows of uneven reach, as skyline and as dense.
struct UnevenRows {
  std::vector<int> firstColumns = {0, 0, 2, 1, 3, 5, 2, 0, 6, 8};
  SkylineMatrix skyline{firstColumns};
  Matrix dense{countOf(firstColumns), countOf(firstColumns)};

  UnevenRows() {
    for (int i = 0; i < countOf(firstColumns); ++i) {
      for (int j = firstColumns[i]; j <= i; ++j) {
        skyline(i, j) = dense(i, j) = dense(j, i) = std::sin(3 * i + j) + (i == j ? 6 : 0);
      }
    }
  }
};

TEST(SkylineInverse, TheDiagonalIsThatOfTheDenseInverse) {
  UnevenRows matrix;
  const Matrix inverse = GMINV(matrix.dense);
  SkylineMatrix factor = matrix.skyline;
  const std::vector<bool> held = factorHoldingDependent(factor, 1e-6);
  EXPECT_THAT(held, testing::Each(false));
  const std::vector<double> diagonal = invertWithinRows(factor);
  for (int i = 0; i < countOf(diagonal); ++i) EXPECT_NEAR(diagonal[i], inverse(i, i), 1e-12) << i;
  // Every element within the rows is the inverse's, not only the diagonal.
  for (int i = 0; i < factor.order(); ++i) {
    for (int j = factor.firstColumn(i); j <= i; ++j)
      EXPECT_NEAR(factor(i, j), inverse(i, j), 1e-12);
  }
}

TEST(SkylineInverse, AnUnknownThatTheOthersMakeIsHeldAlone) {
  // Row 2 is row 0 again, so only their sum is known: it is held at its own diagonal, and the
  // others are inverted as if it were not there.
  SkylineMatrix matrix({0, 0, 0});
  const double full[3][3] = {{4, 1, 4}, {1, 3, 1}, {4, 1, 4}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= i; ++j) matrix(i, j) = full[i][j];
  }
  const std::vector<bool> held = factorHoldingDependent(matrix, 1e-6);
  EXPECT_THAT(held, testing::ElementsAre(false, false, true));
  const double determinant = 4 * 3 - 1 * 1;
  EXPECT_THAT(
      invertWithinRows(matrix),
      testing::Pointwise(testing::DoubleNear(1e-12), {3 / determinant, 4 / determinant, 1 / 4.0}));
}

}  // namespace
}  // namespace talvex
