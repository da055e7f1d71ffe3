#pragma once

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <numeric>
#include <span>
#include <type_traits>
#include <vector>

namespace talvex {

using Complex = std::complex<double>;

/// The product, without the library's slow rescue of infinities. For inner loops.
constexpr Complex times(const Complex& a, const Complex& b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

/// A small dense matrix of any size; it starts as zeros, and is copied by assignment.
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

  /// All the elements, row after row.
  std::span<Element> elements() { return elements_; }
  std::span<const Element> elements() const { return elements_; }

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Element> elements_;
};

using Matrix = DenseMatrix<double>;
using IntegerMatrix = DenseMatrix<int>;

/// The matrix of `function` of each element.
template <class Element, class Function>
auto eachElement(const DenseMatrix<Element>& a, Function function) {
  DenseMatrix<std::invoke_result_t<Function, Element>> result(a.rows(), a.columns());
  std::ranges::transform(a.elements(), result.elements().begin(), function);
  return result;
}

/// The matrix of `function` of each pair of corresponding elements.
template <class Element, class Function>
DenseMatrix<Element> eachPair(DenseMatrix<Element> a, const DenseMatrix<Element>& b,
                              Function function) {
  std::ranges::transform(a.elements(), b.elements(), a.elements().begin(), function);
  return a;
}

/// The product of two matrices; it is complex if either is.
template <class Left, class Right>
auto matrixProduct(const DenseMatrix<Left>& left, const DenseMatrix<Right>& right) {
  DenseMatrix<decltype(Left() * Right())> product(left.rows(), right.columns());
  for (int i = 0; i < left.rows(); ++i) {
    for (int k = 0; k < left.columns(); ++k) {
      for (int j = 0; j < right.columns(); ++j) product(i, j) += left(i, k) * right(k, j);
    }
  }
  return product;
}

/// The scalar product of `a` with as many elements of `b`.
inline double dot(std::span<const double> a, std::span<const double> b) {
  return std::transform_reduce(a.begin(), a.end(), b.begin(), 0.0);
}

/// Sets every element to zero.
inline void GMZER(Matrix& a) { a = Matrix(a.rows(), a.columns()); }

/// The same for integers.
inline void JGMZER(IntegerMatrix& a) { a = IntegerMatrix(a.rows(), a.columns()); }

/// A copy.
inline Matrix GMEQ(const Matrix& a) { return a; }

/// The same for integers.
inline IntegerMatrix JGMEQ(const IntegerMatrix& a) { return a; }

/// The sum.
inline Matrix GMADD(const Matrix& a, const Matrix& b) { return eachPair(a, b, std::plus<>()); }

/// The difference.
inline Matrix GMSUB(const Matrix& a, const Matrix& b) { return eachPair(a, b, std::minus<>()); }

/// The negative.
inline Matrix GMREV(const Matrix& a) { return eachElement(a, std::negate<>()); }

/// A matrix times a number.
inline Matrix GMSCA(const Matrix& a, double scale) {
  return eachElement(a, [scale](double element) { return scale * element; });
}

/// The matrix product.
inline Matrix GMPRD(const Matrix& left, const Matrix& right) { return matrixProduct(left, right); }

/// The unit matrix.
Matrix GMUNI(int order);

/// The transpose.
Matrix GMTRAN(const Matrix& matrix);

/// True when no two corresponding elements differ by more than `tolerance`.
bool GMSAME(const Matrix& a, const Matrix& b, double tolerance);

/// The inverse, by Gauss-Jordan elimination. A singular matrix stops the run.
Matrix GMINV(const Matrix& matrix);

/// The sum of every `step`th value from index `first` up to index `last`; `step` must be positive.
double SUMVEC(std::span<const double> values, int first, int last, int step);

}  // namespace talvex
