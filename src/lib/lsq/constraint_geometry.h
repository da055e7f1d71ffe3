#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "lib/lsq/constraint_lists.h"

namespace talvex {

/// The length of a bond, in angstroms, with its derivatives.
struct BondLength {
  double length = 0;
  QuadraticProducts byCell{};      ///< with respect to A* to F*
  std::array<int, 2> atoms{};      ///< those that its two ends are images of
  std::array<Vec3, 2> byPosition;  ///< with respect to x, y and z of each of them
};

/// Measures a bond; `cellMatrix` is from CELMAT. Atoms that coincide are an error, which is
/// followed by `action` and gives nothing.
std::optional<BondLength> BONDER(const Crystal& crystal, const Matrix& cellMatrix,
                                 const GeometryConstraintLists& lists, int bond, Action action,
                                 Listing& listing);

/// Measures every bond as the crystal now is. One that is in error has the length 0.
std::vector<BondLength> measureBonds(const Crystal& crystal, const GeometryConstraintLists& lists,
                                     Action action, Listing& listing);

struct TriangleAngle {
  double angle = 0;  ///< radians
  double cosine = 1;
  double sine = 0;
  Vec3 bySide;
};

/// The angle opposite side `a` of a triangle. An angle of 0 or 180 degrees has no derivatives,
/// since it opens alike whichever way an atom leaves the line; they are given as 0.
TriangleAngle BONCOS(double a, double b, double c);

/// The calculated value of a constraint, in angstroms or radians.
struct ConstraintValue {
  double value = 0;
  std::vector<double> byLength;  ///< derivatives with respect to the length of each of its bonds
};

/// Gives nothing for a torsion with three atoms in a straight line, which has no value.
std::optional<ConstraintValue> calculatedValue(const GeometricConstraint& constraint,
                                               std::span<const BondLength> bonds);

/// Adds `factor` times the derivatives of a bond's length to those of the variables.
void addBondDerivatives(const Crystal& crystal, const BondLength& bond, double factor,
                        std::span<double> byVariable);

}  // namespace talvex
