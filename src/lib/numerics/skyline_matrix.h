#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace talvex {

/// A symmetric matrix of which each row is held from its first non-zero column to the diagonal.
class SkylineMatrix {
 public:
  /// Zeros, for rows that begin at these columns.
  explicit SkylineMatrix(std::vector<int> firstColumns);

  /// How many elements such a matrix holds.
  static std::size_t sizeFor(std::span<const int> firstColumns);

  int order() const { return static_cast<int>(first_.size()); }
  int firstColumn(int row) const { return first_[row]; }
  std::size_t diagonalPlace(int row) const { return diagonal_[row]; }
  std::span<double> elements() { return elements_; }
  std::span<const double> elements() const { return elements_; }

  /// For a column from the row's first up to the row itself.
  double& operator()(int row, int column) { return elements_[diagonal_[row] - (row - column)]; }
  const double& operator()(int row, int column) const {
    return elements_[diagonal_[row] - (row - column)];
  }

  /// The whole symmetric matrix times a vector.
  std::vector<double> times(std::span<const double> vector) const;

 private:
  std::vector<int> first_;
  std::vector<std::size_t> diagonal_;
  std::vector<double> elements_;
};

/// Replaces a matrix by its lower Cholesky factor. A pivot that is not positive is made huge, so
/// that its unknown comes out negligible.
void CHOLDC(SkylineMatrix& matrix);

/// Replaces a matrix by its lower Cholesky factor, holding each unknown whose pivot falls below
/// `dependence` times its diagonal: those before it already determine it, to within rounding. Such
/// an unknown loses its coupling to all others, so that its row and column in the factor are those
/// of its diagonal alone. Returns which unknowns were held.
std::vector<bool> factorHoldingDependent(SkylineMatrix& matrix, double dependence);

/// Replaces a Cholesky factor by the inverse of its matrix within the rows as they are held, which
/// is all that the diagonal of the inverse needs, and returns that diagonal.
std::vector<double> invertWithinRows(SkylineMatrix& factor);

/// Solves the equations whose Cholesky factor is given.
std::vector<double> SOLVE(const SkylineMatrix& factor, std::vector<double> rightHandSide);

}  // namespace talvex
