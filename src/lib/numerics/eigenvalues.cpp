#include "lib/numerics/eigenvalues.h"

#include <cmath>
#include <utility>

#include "lib/numerics/real.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

constexpr int kMaxSweeps = 30;

/// The first `length` elements of a row.
std::span<double> rowStart(Matrix& matrix, int row, int length) {
  return matrix.elements().subspan(static_cast<std::size_t>(row) * matrix.columns(), length);
}

/// Turns `row` into the u, of squared length 2, for which the reflection I - u u' leaves only the
/// row's last element; returns what that element becomes. u = 0 where no reflection is needed.
double makeReflector(std::span<double> row) {
  double scale = 0;
  for (const double element : row) scale += std::abs(element);
  if (row.size() == 1 || scale == 0) return std::exchange(row.back(), 0.0);

  for (double& element : row) element /= scale;
  const double remainder = -std::copysign(std::sqrt(dot(row, row)), row.back());
  row.back() -= remainder;
  const double normaliser = std::sqrt(2 / dot(row, row));
  for (double& element : row) element *= normaliser;
  return scale * remainder;
}

/// Applies the reflection I - u u' on both sides of the leading block of a symmetric matrix.
void reflectBothSides(Matrix& matrix, std::span<const double> u) {
  const int order = countOf(u);
  std::vector<double> w(order);
  for (int i = 0; i < order; ++i) w[i] = dot(rowStart(matrix, i, order), u);
  const double along = dot(u, w) / 2;
  for (int i = 0; i < order; ++i) w[i] -= along * u[i];
  for (int i = 0; i < order; ++i) {
    for (int j = 0; j < order; ++j) matrix(i, j) -= u[i] * w[j] + w[i] * u[j];
  }
}

/// The product of the reflections whose vectors lie left of the diagonal of `reflectors`.
Matrix accumulateReflections(Matrix& reflectors) {
  Matrix transposed = GMUNI(reflectors.rows());
  for (int length = 2; length < reflectors.rows(); ++length) {
    const std::span<const double> u = rowStart(reflectors, length, length);
    for (int i = 0; i < length; ++i) {
      const double along = dot(rowStart(transposed, i, length), u);
      for (int j = 0; j < length; ++j) transposed(i, j) -= along * u[j];
    }
  }
  return GMTRAN(transposed);
}

/// A tridiagonal matrix on its way to diagonal form.
class QlIteration {
 public:
  explicit QlIteration(Tridiagonal form)
      : diagonal_(std::move(form.diagonal)),
        coupling_(std::move(form.subdiagonal)),
        vectorRows_(GMTRAN(form.transformation)) {
    if (order() > 0) std::rotate(coupling_.begin(), coupling_.begin() + 1, coupling_.end());
    for (int i = 0; i < order(); ++i) {
      size_ = std::max(size_, std::abs(diagonal_[i]) + std::abs(coupling_[i]));
    }
  }

  int order() const { return countOf(diagonal_); }

  /// The last row of the unbroken block that starts at row `top`.
  int blockEnd(int top) const {
    int row = top;
    while (row + 1 < order() && !TESTOV(size_, std::abs(coupling_[row]))) ++row;
    return row;
  }

  /// One QL step on a block, shifted by the eigenvalue of its top corner nearer to the top element.
  void sweep(int top, int bottom) {
    const double halfGap = (diagonal_[top + 1] - diagonal_[top]) / (2 * coupling_[top]);
    const double shift =
        diagonal_[top] -
        coupling_[top] / (halfGap + std::copysign(std::hypot(halfGap, 1.0), halfGap));
    double kept = diagonal_[bottom] - shift;
    double bulge = coupling_[bottom - 1];
    for (int i = bottom - 1; i >= top; --i) {
      const double length = std::hypot(kept, bulge);
      const double cosine = length == 0 ? 1 : kept / length;
      const double sine = length == 0 ? 0 : bulge / length;
      if (i + 1 < bottom) coupling_[i + 1] = length;
      rotate(i, cosine, sine);
      kept = coupling_[i];
      if (i > top) {
        bulge = sine * coupling_[i - 1];
        coupling_[i - 1] *= cosine;
      }
    }
  }

  Eigensystem result() const { return {diagonal_, GMTRAN(vectorRows_)}; }

 private:
  /// The plane rotation of rows and columns i and i + 1, within their own 2 x 2 block.
  void rotate(int i, double cosine, double sine) {
    const double mixed = sine * (diagonal_[i] - diagonal_[i + 1]) + 2 * cosine * coupling_[i];
    diagonal_[i] -= sine * mixed;
    diagonal_[i + 1] += sine * mixed;
    coupling_[i] = cosine * mixed - coupling_[i];
    for (int j = 0; j < vectorRows_.columns(); ++j) {
      const double upper = vectorRows_(i, j);
      const double lower = vectorRows_(i + 1, j);
      vectorRows_(i, j) = cosine * upper - sine * lower;
      vectorRows_(i + 1, j) = sine * upper + cosine * lower;
    }
  }

  std::vector<double> diagonal_;
  std::vector<double> coupling_;  ///< element i joins rows i and i + 1
  Matrix vectorRows_;
  double size_ = 0;  ///< of the whole matrix: a coupling that cannot change this is negligible
};

}  // namespace

Tridiagonal TRED2(Matrix symmetric, bool withVectors) {
  const int order = symmetric.rows();
  Tridiagonal form{std::vector<double>(order), std::vector<double>(order), {}};
  for (int row = order - 1; row > 0; --row) {
    const std::span<double> reflector = rowStart(symmetric, row, row);
    form.subdiagonal[row] = makeReflector(reflector);
    reflectBothSides(symmetric, reflector);
  }
  for (int i = 0; i < order; ++i) form.diagonal[i] = symmetric(i, i);
  if (withVectors) form.transformation = accumulateReflections(symmetric);
  return form;
}

Eigensystem TQLI(Tridiagonal tridiagonal) {
  QlIteration iteration(std::move(tridiagonal));
  for (int top = 0; top < iteration.order(); ++top) {
    for (int sweeps = 0;; ++sweeps) {
      const int bottom = iteration.blockEnd(top);
      if (bottom == top) break;
      if (sweeps == kMaxSweeps) stopRun("too many iterations IN TQLI");
      iteration.sweep(top, bottom);
    }
  }
  return iteration.result();
}

}  // namespace talvex
