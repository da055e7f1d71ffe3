#pragma once

#include <array>

#include "lib/numerics/matrix.h"

namespace talvex {

using ComplexMatrix = DenseMatrix<Complex>;

/// Sets every element to zero.
inline void CGMZER(ComplexMatrix& a) { a = ComplexMatrix(a.rows(), a.columns()); }

/// A copy.
inline ComplexMatrix CGMEQ(const ComplexMatrix& a) { return a; }

/// The sum.
inline ComplexMatrix CGMADD(const ComplexMatrix& a, const ComplexMatrix& b) {
  return eachPair(a, b, std::plus<>());
}

/// The difference.
inline ComplexMatrix CGMSUB(const ComplexMatrix& a, const ComplexMatrix& b) {
  return eachPair(a, b, std::minus<>());
}

/// The negative.
inline ComplexMatrix CGMREV(const ComplexMatrix& a) { return eachElement(a, std::negate<>()); }

/// The complex conjugate.
inline ComplexMatrix CMCONJ(const ComplexMatrix& a) {
  return eachElement(a, [](const Complex& element) { return std::conj(element); });
}

/// A complex matrix times a complex number.
inline ComplexMatrix CGMSCA(const ComplexMatrix& a, Complex scale) {
  return eachElement(a, [scale](const Complex& element) { return scale * element; });
}

/// A complex matrix times a real number.
inline ComplexMatrix CMRSCA(const ComplexMatrix& a, double scale) { return CGMSCA(a, scale); }

/// A real matrix times a complex number.
inline ComplexMatrix C1MSCA(const Matrix& a, Complex scale) {
  return eachElement(a, [scale](double element) { return scale * element; });
}

/// A real matrix times a complex one.
inline ComplexMatrix RCMPRD(const Matrix& left, const ComplexMatrix& right) {
  return matrixProduct(left, right);
}

/// The real part of the Hermitian product of two complex vectors.
inline double RSCALP(const std::array<Complex, 3>& a, const std::array<Complex, 3>& b) {
  double sum = 0;
  for (int i = 0; i < 3; ++i) sum += a[i].real() * b[i].real() + a[i].imag() * b[i].imag();
  return sum;
}

}  // namespace talvex
