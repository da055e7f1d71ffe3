#pragma once

#include <vector>

#include "lib/crystal/symmetry.h"

namespace talvex {

/// A direction of symmetry, described by the operator of highest order about it.
struct SymmetryAxis {
  int op = 0;  ///< its index in the space group
  int order = 1;
  bool improper = false;
  bool crossedByMirror = false;  ///< counting the mirrors that Friedel's law adds
  Vec3 direct;
  Vec3 reciprocal;

  bool isProperTwofold() const { return order == 2 && !improper; }
};

/// The symmetry of the intensities: a point group, with the inversion if Friedel's law holds.
struct LaueGroup {
  /// h times each of these gives the equivalents of h. Those that Friedel's law adds come last.
  std::vector<Mat3> elements;
  std::vector<SymmetryAxis> axes;  ///< the principal one first
  bool friedel = false;

  int order() const { return countOf(elements); }
};

/// Only the rotations of the operators count, so any subgroup will do. A centre of symmetry off the
/// origin acts on the intensities just as Friedel's law does.
LaueGroup laueGroupOf(const SymmetryOperators& group);

/// The shortest lattice vector along the axis of a rotation, or the normal of a mirror.
Vec3 AXIS(const Mat3& rotation);

}  // namespace talvex
