#pragma once

#include <array>
#include <optional>

#include "lib/crystal/cell.h"
#include "lib/crystal/symmetry.h"
#include "lib/numerics/complex_matrix.h"

namespace talvex {

/// A moment times a phase factor, or a sum of such, in orthogonal axes.
using ComplexVec3 = std::array<Complex, 3>;

inline void addTo(ComplexVec3& sum, const Complex& factor, const Vec3& v) {
  for (int i = 0; i < 3; ++i) sum[i] += factor * v[i];
}

inline void addTo(ComplexVec3& sum, const Complex& factor, const ComplexVec3& v) {
  for (int i = 0; i < 3; ++i) sum[i] += times(factor, v[i]);
}

/// The rotation of an operator, referred to orthogonal axes.
Mat3 ROTOSM(const CellParameters& cell, const SymmetryOperators& group, SignedOperator op);

/// A complex vector turned by that rotation.
ComplexVec3 ROTOSMC(const CellParameters& cell, const SymmetryOperators& group, SignedOperator op,
                    const ComplexVec3& v);

/// The terms that an atom and its image under the centre of symmetry add to a structure factor.
/// `term` is the atom's without the phase factor of its sublattice, and `spin` the centre's spin
/// rotation. The image has a phase factor of its own when the centre is outside the magnetic group;
/// otherwise it takes the conjugate of the atom's.
std::array<ComplexVec3, 2> CENTROP(const ComplexVec3& term, const Mat3& spin, Complex phaseFactor,
                                   std::optional<Complex> imagePhaseFactor);

/// The sum of those two terms.
ComplexVec3 CENTRO(const ComplexVec3& term, const Mat3& spin, Complex phaseFactor,
                   std::optional<Complex> imagePhaseFactor);

}  // namespace talvex
