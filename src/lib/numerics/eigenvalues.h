#pragma once

#include <vector>

#include "lib/numerics/matrix.h"

namespace talvex {

/// A symmetric matrix A in the form Q T Q', with T tridiagonal and Q orthogonal.
struct Tridiagonal {
  std::vector<double> diagonal;
  std::vector<double> subdiagonal;  ///< element i joins rows i - 1 and i; the first is 0
  Matrix transformation;            ///< Q; empty unless vectors were asked for
};

struct Eigensystem {
  std::vector<double> values;  ///< in no particular order
  Matrix vectors;              ///< column k belongs to value k; empty unless they were asked for
};

/// Reduces a symmetric matrix to tridiagonal form by Householder reflections.
Tridiagonal TRED2(Matrix symmetric, bool withVectors);

/// Finds the eigenvalues, and the vectors if TRED2 kept its transformation, by the QL algorithm
/// with implicit shifts. Stops the run if that does not converge.
Eigensystem TQLI(Tridiagonal tridiagonal);

}  // namespace talvex
