/*
 * Turns moments by symmetry operators in orthogonal axes, and forms the terms of an atom and its
 * image under the centre of symmetry; CENTRO is the sum of the pair that CENTROP returns.
 */
#include "lib/magnetic/moment_images.h"

namespace talvex {
namespace {

ComplexVec3 turned(const Mat3& rotation, const ComplexVec3& v) {
  const Mat3 columns = TRANSQ(rotation);
  ComplexVec3 result{};
  for (int i = 0; i < 3; ++i) addTo(result, v[i], columns[i]);
  return result;
}

}  // namespace

Mat3 ROTOSM(const CellParameters& cell, const SymmetryOperators& group, SignedOperator op) {
  const Mat3 rotation = (op.inverted ? -1 : 1) * group.operators[op.index].rotation;
  // Reads from the right: the transposed reciprocal matrix, which is the inverse of the direct
  // one, takes orthogonal components to lattice ones, the rotation acts, and the direct matrix
  // takes the result back.
  return cell.direct.toOrthogonal * rotation * TRANSQ(cell.reciprocal.toOrthogonal);
}

ComplexVec3 ROTOSMC(const CellParameters& cell, const SymmetryOperators& group, SignedOperator op,
                    const ComplexVec3& v) {
  return turned(ROTOSM(cell, group, op), v);
}

std::array<ComplexVec3, 2> CENTROP(const ComplexVec3& term, const Mat3& spin, Complex phaseFactor,
                                   std::optional<Complex> imagePhaseFactor) {
  std::array<ComplexVec3, 2> terms{};
  addTo(terms[0], phaseFactor, term);
  // Without a factor of its own, the image of an atom with phase factor i gets -i.
  addTo(terms[1], imagePhaseFactor.value_or(std::conj(phaseFactor)),
        turned(spin, {std::conj(term[0]), std::conj(term[1]), std::conj(term[2])}));
  return terms;
}

ComplexVec3 CENTRO(const ComplexVec3& term, const Mat3& spin, Complex phaseFactor,
                   std::optional<Complex> imagePhaseFactor) {
  auto [sum, image] = CENTROP(term, spin, phaseFactor, imagePhaseFactor);
  addTo(sum, 1, image);
  return sum;
}

}  // namespace talvex
