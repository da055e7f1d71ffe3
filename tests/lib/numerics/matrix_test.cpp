/*
 * Tests dense real and complex matrices, 3-vectors, inversion and eigenvalues, mostly through
 * identities that need no stored results. Eigenvalues take two steps: TRED2 prepares the matrix,
 * and TQLI finishes the result, with vectors only if TRED2 was asked for them. Failures are read
 * as text through stopMessage.
 */
#include "lib/numerics/matrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/numerics/complex_matrix.h"
#include "lib/numerics/eigenvalues.h"
#include "lib/numerics/real.h"
#include "lib/numerics/vector3.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;

// Takes the elements row by row. Their number must be a multiple of rows, since the column count
// comes from an integer division and the copy is not bounded by it.
Matrix matrixOf(int rows, const std::vector<double>& elements) {
  Matrix matrix(rows, countOf(elements) / rows);
  std::copy(elements.begin(), elements.end(), matrix.elements().begin());
  return matrix;
}

TEST(Matrix, RealAndComplexArithmetic) {
  const Matrix a = matrixOf(2, {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(GMSAME(GMPRD(a, GMTRAN(a)), matrixOf(2, {14, 32, 32, 77}), 0));
  EXPECT_TRUE(GMSAME(GMSUB(GMREV(a), GMADD(a, a)), GMSCA(a, -3.0), 0));
  // The tolerance is absolute and applies to single elements: 6 against 6.06 differs by 0.06,
  // while the other five stay within 0.05.
  EXPECT_FALSE(GMSAME(a, GMSCA(a, 1.01), 0.055));

  // The conjugate turns the factor 1 + 2i into 1 - 2i, so element (0, 1) is 32 (1 - 2i).
  ComplexMatrix product = RCMPRD(a, CMCONJ(C1MSCA(GMTRAN(a), Complex(1, 2))));
  EXPECT_EQ(product(0, 1), Complex(32, -64));
  EXPECT_EQ(CGMSUB(CGMADD(product, CMRSCA(product, 2)), CGMREV(CGMSCA(product, {0, 1})))(0, 1),
            Complex(3, 1) * product(0, 1));
  CGMZER(product);
  EXPECT_EQ(product(1, 1), Complex());

  // The second vector is conjugated: (1 + 2i)(4 - 5i) gives 14, 3 times 1 gives 3, and 7i has no
  // real part.
  EXPECT_EQ(RSCALP({Complex(1, 2), 3, Complex(0, 1)}, {Complex(4, 5), 1, 7}), 17);
  // Indices start at 0 and the last one is included: 2 + 4 + 6 = 12.
  EXPECT_EQ(SUMVEC(a.elements(), 1, 5, 2), 12);
  EXPECT_EQ(SUMVEC(a.elements(), 3, 2, 1), 0);
  EXPECT_THAT(stopMessage([&] { SUMVEC(a.elements(), 1, 5, 0); }),
              testing::HasSubstr("SUMVEC needs a positive step"));
}

TEST(Vector3, Products) {
  EXPECT_EQ(VECPRD({1, 2, 3}, {4, 5, 6}), Vec3(-3, 6, -3));
  EXPECT_EQ(DETER3({{2, 0, 1}, {1, 3, 2}, {1, 1, 4}}), 18);
  Vec3 v{3, 0, -4};
  EXPECT_EQ(UNIVEC(v), 5);
  EXPECT_EQ(v, Vec3(0.6, 0, -0.8));
  Vec3 vanishing{1e-4, 0, 0};
  // A vector this short counts as zero and is left as it was, not scaled up to unit length.
  EXPECT_EQ(UNIVEC(vanishing), 0);
  EXPECT_EQ(vanishing[0], 1e-4);
}

TEST(GMINV, PivotsAtAnyScaleAndStopsOnASingularMatrix) {
  // The zero in the first diagonal place forces a row exchange. At scale 1e-30 the determinant is
  // 31e-90, so a fixed threshold on it would wrongly report a singular matrix.
  for (const double scale : {1.0, 1e-30}) {
    const Matrix a = GMSCA(matrixOf(3, {0, 2, 1, 1, 0, 3, 5, 1, 0}), scale);
    EXPECT_TRUE(GMSAME(GMPRD(a, GMINV(a)), GMUNI(3), 1e-14));
  }
  EXPECT_EQ(stopMessage([] {
              GMINV(matrixOf(3, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
            }),
            "\n ERROR ** Zero determinant");
}

TEST(Eigenvalues, AreThoseOfAChainOfSprings) {
  constexpr int kOrder = 12;
  Matrix springs(kOrder, kOrder);
  std::vector<double> expected;
  for (int i = 0; i < kOrder; ++i) {
    springs(i, i) = 2;
    if (i > 0) springs(i, i - 1) = springs(i - 1, i) = -1;
    // An eigenvalue of the inverse is the reciprocal of one of the chain. Counting k down from 12
    // puts the largest of the chain first, so the reciprocals already ascend like the sorted
    // results.
    expected.push_back(1 / (2 - 2 * std::cos(kPi * (kOrder - i) / (kOrder + 1))));
  }
  Eigensystem found = TQLI(TRED2(GMINV(springs), false));
  std::sort(found.values.begin(), found.values.end());
  EXPECT_THAT(found.values, Pointwise(DoubleNear(1e-11), expected));
}

TEST(Eigenvalues, RebuildTheMatrixWithTheirVectors) {
  Matrix dense(9, 9);
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) dense(i, j) = std::sin(i * j + i + j);
  }
  const Matrix rankOne = matrixOf(4, std::vector<double>(16, 1));
  const Matrix blocks = matrixOf(4, {1, 2, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5});
  // These bring repeated eigenvalues, uncoupled blocks, a zero row, a single element, a zero
  // matrix and an empty one.
  for (const Matrix& a : {dense, rankOne, blocks, matrixOf(1, {3}), Matrix(3, 3), Matrix()}) {
    const Eigensystem found = TQLI(TRED2(a, true));
    Matrix values(a.rows(), a.rows());
    for (int i = 0; i < a.rows(); ++i) values(i, i) = found.values[i];
    EXPECT_TRUE(GMSAME(GMPRD(GMPRD(found.vectors, values), GMTRAN(found.vectors)), a, 1e-13));
    // Needed besides the product above, which for the zero matrix would hold with any vectors at
    // all.
    EXPECT_TRUE(GMSAME(GMPRD(GMTRAN(found.vectors), found.vectors), GMUNI(a.rows()), 1e-13));
  }
  EXPECT_THAT(TQLI(TRED2(matrixOf(2, {7, 0, 0, -1}), true)).values, ElementsAre(7, -1));
  // No comparison with NaN succeeds, so the iteration never converges and only its limit ends it.
  EXPECT_EQ(stopMessage([] {
              TQLI(TRED2(matrixOf(2, {1, NAN, NAN, 1}), false));
            }),
            "\n ERROR ** too many iterations IN TQLI");
}

}  // namespace
}  // namespace talvex
