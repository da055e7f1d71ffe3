#pragma once

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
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
using ComplexMatrix = DenseMatrix<Complex>;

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

/// Sets every element, whether integer, real or complex, to zero.
template <class Element>
void GMZER(DenseMatrix<Element>& a) {
  std::ranges::fill(a.elements(), Element{});
}

/// The sum of two real or two complex matrices.
template <class Element>
DenseMatrix<Element> GMADD(const DenseMatrix<Element>& a, const DenseMatrix<Element>& b) {
  return eachPair(a, b, std::plus<>());
}

/// The difference of two real or two complex matrices.
template <class Element>
DenseMatrix<Element> GMSUB(const DenseMatrix<Element>& a, const DenseMatrix<Element>& b) {
  return eachPair(a, b, std::minus<>());
}

/// The negative of a real or complex matrix.
template <class Element>
DenseMatrix<Element> GMREV(const DenseMatrix<Element>& a) {
  return eachElement(a, std::negate<>());
}

/// A matrix times a number; the result is complex if either is.
template <class Element, class Scalar>
auto GMSCA(const DenseMatrix<Element>& a, Scalar scale) {
  return eachElement(a, [scale](const Element& element) { return scale * element; });
}

/// The complex conjugate.
inline ComplexMatrix CMCONJ(const ComplexMatrix& a) {
  return eachElement(a, [](const Complex& element) { return std::conj(element); });
}

/// The matrix product; it is complex if either factor is.
template <class Left, class Right>
auto GMPRD(const DenseMatrix<Left>& left, const DenseMatrix<Right>& right) {
  DenseMatrix<decltype(Left() * Right())> product(left.rows(), right.columns());
  for (int i = 0; i < left.rows(); ++i) {
    for (int k = 0; k < left.columns(); ++k) {
      for (int j = 0; j < right.columns(); ++j) product(i, j) += left(i, k) * right(k, j);
    }
  }
  return product;
}

/// The unit matrix.
Matrix GMUNI(int order);

/// The transpose.
Matrix GMTRAN(const Matrix& matrix);

/// True when no two corresponding elements differ by more than `tolerance`.
bool GMSAME(const Matrix& a, const Matrix& b, double tolerance);

/// The inverse, by Gauss-Jordan elimination. A singular matrix stops the run.
Matrix GMINV(const Matrix& matrix);

/// The real part of the Hermitian product of two complex vectors.
double RSCALP(const std::array<Complex, 3>& a, const std::array<Complex, 3>& b);

/// The sum of every `step`th value from index `first` up to index `last`.
double SUMVEC(std::span<const double> values, int first, int last, int step);

}  // namespace talvex
