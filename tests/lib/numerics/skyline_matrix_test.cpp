/*
 * Compares the skyline storage, which keeps each row only from its first column to the diagonal,
 * with a dense matrix of the same elements. CHOLDC must factor the matrix before SOLVE can use it.
 */
#include "lib/numerics/skyline_matrix.h"

#include <gmock/gmock.h>

#include <cmath>

#include "lib/numerics/matrix.h"

namespace talvex {
namespace {

TEST(SkylineMatrix, SolvesAndMultipliesLikeADenseMatrix) {
  const std::vector<int> firstColumns = {0, 0, 2, 1, 3, 5, 2, 0};
  const int order = static_cast<int>(firstColumns.size());
  SkylineMatrix skyline(firstColumns);
  Matrix dense(order, order);
  Matrix column(order, 1);
  std::vector<double> rightHandSide;
  for (int i = 0; i < order; ++i) {
    for (int j = firstColumns[i]; j <= i; ++j) {
      // The 6 keeps the matrix positive definite; sines alone would leave sin 0 = 0 at the first
      // diagonal element.
      skyline(i, j) = dense(i, j) = dense(j, i) = std::sin(3 * i + j) + (i == j ? 6 : 0);
    }
    rightHandSide.push_back(column(i, 0) = std::cos(i));
  }

  // CHOLDC overwrites its argument, and times() below still needs the unfactored matrix.
  SkylineMatrix factor = skyline;
  CHOLDC(factor);
  const std::vector<double> solution = SOLVE(factor, rightHandSide);

  const Matrix expected = GMPRD(GMINV(dense), column);
  for (int i = 0; i < order; ++i) EXPECT_NEAR(solution[i], expected(i, 0), 1e-12);
  EXPECT_THAT(skyline.times(solution),
              testing::Pointwise(testing::DoubleNear(1e-12), rightHandSide));
}

TEST(SkylineMatrix, AnUnknownThatRepeatsAnotherComesOutNegligible) {
  SkylineMatrix matrix({0, 0});
  matrix(0, 0) = matrix(1, 0) = matrix(1, 1) = 1;
  CHOLDC(matrix);
  // Eliminating the first unknown leaves a pivot of 1 - 1 = 0 against a remainder of 3 - 2 = 1.
  // The second unknown must still come out near zero, not huge.
  EXPECT_THAT(SOLVE(matrix, {2, 3}), testing::Pointwise(testing::DoubleNear(1e-9), {2.0, 0.0}));
}

}  // namespace
}  // namespace talvex
