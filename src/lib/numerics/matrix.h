#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace talvex {

using Complex = std::complex<double>;

/// A small dense matrix of any size; it starts as zeros.
template <class Element>
class DenseMatrix {
 public:
  DenseMatrix() = default;
  DenseMatrix(int rows, int columns)
      : rows_(rows), columns_(columns), elements_(static_cast<std::size_t>(rows) * columns) {}

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  Element& operator()(int row, int column) { return elements_[row * columns_ + column]; }
  const Element& operator()(int row, int column) const {
    return elements_[row * columns_ + column];
  }

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Element> elements_;
};

using Matrix = DenseMatrix<double>;
using ComplexMatrix = DenseMatrix<Complex>;

/// The unit matrix.
Matrix GMUNI(int order);

/// The matrix product.
Matrix GMPRD(const Matrix& left, const Matrix& right);

/// The transpose.
Matrix GMTRAN(const Matrix& matrix);

/// The inverse, by Gauss-Jordan elimination. A singular matrix stops the run.
Matrix GMINV(const Matrix& matrix);

}  // namespace talvex
