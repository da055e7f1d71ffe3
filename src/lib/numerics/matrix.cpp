/*
 * Builds, transposes, compares and inverts small dense matrices, and sums evenly spaced values.
 * The inversion applies to a unit matrix the same row operations that turn a copy of the input
 * into the unit matrix. A singular matrix or a step below 1 leaves by a RunStopped exception, not
 * by a return value.
 */
#include "lib/numerics/matrix.h"

#include <cmath>
#include <limits>
#include <utility>

#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// The row, from the diagonal down, with the largest element in `column`; the last of equals.
int pivotRow(const Matrix& matrix, int column) {
  int best = column;
  for (int row = column + 1; row < matrix.rows(); ++row) {
    if (std::abs(matrix(row, column)) >= std::abs(matrix(best, column))) best = row;
  }
  return best;
}

void exchangeRows(Matrix& matrix, int one, int other) {
  for (int j = 0; j < matrix.columns(); ++j) std::swap(matrix(one, j), matrix(other, j));
}

}  // namespace

Matrix GMUNI(int order) {
  Matrix unit(order, order);
  for (int i = 0; i < order; ++i) unit(i, i) = 1;
  return unit;
}

Matrix GMTRAN(const Matrix& matrix) {
  Matrix transpose(matrix.columns(), matrix.rows());
  for (int i = 0; i < matrix.rows(); ++i) {
    for (int j = 0; j < matrix.columns(); ++j) transpose(j, i) = matrix(i, j);
  }
  return transpose;
}

bool GMSAME(const Matrix& a, const Matrix& b, double tolerance) {
  // A different number of elements gives false, and so does a NaN on either side.
  return std::ranges::equal(a.elements(), b.elements(), [tolerance](double x, double y) {
    return std::abs(x - y) <= tolerance;
  });
}

Matrix GMINV(const Matrix& matrix) {
  const int order = matrix.rows();
  const double rounding = 4 * order * std::numeric_limits<double>::epsilon();
  Matrix original = matrix;
  Matrix reduced = matrix;
  Matrix inverse = GMUNI(order);
  for (int k = 0; k < order; ++k) {
    const int row = pivotRow(reduced, k);
    // The input's rows move too, so that original(k, k) stays the starting value of the pivot
    // tested below.
    for (Matrix* each : {&original, &reduced, &inverse}) exchangeRows(*each, k, row);

    // An element that the elimination has cancelled down to its rounding error is a zero.
    const double pivot = reduced(k, k);
    // Negated so that a NaN pivot stops as well; for order 3 the limit is about 2.7e-15 of the
    // starting element.
    if (!(std::abs(pivot) > rounding * std::abs(original(k, k)))) stopRun("Zero determinant");
    for (int j = 0; j < order; ++j) {
      reduced(k, j) /= pivot;
      inverse(k, j) /= pivot;
    }
    for (int i = 0; i < order; ++i) {
      // Copied first, because the loop below clears reduced(i, k) when j reaches k.
      const double multiple = reduced(i, k);
      if (i == k || multiple == 0) continue;
      for (int j = 0; j < order; ++j) {
        reduced(i, j) -= multiple * reduced(k, j);
        inverse(i, j) -= multiple * inverse(k, j);
      }
    }
  }
  return inverse;
}

double SUMVEC(std::span<const double> values, int first, int last, int step) {
  if (step < 1) stopOnProgramError("SUMVEC needs a positive step");
  double sum = 0;
  // Indices 1 to 6 by 2 add values 1, 3 and 5; `last` below `first` gives 0.
  for (int i = first; i <= last; i += step) sum += values[i];
  return sum;
}

}  // namespace talvex
