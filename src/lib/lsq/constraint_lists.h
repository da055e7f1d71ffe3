#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/lsq/constraint_atoms.h"
#include "lib/lsq/fit_statistics.h"

namespace talvex {

inline constexpr int kMaxGeometricConstraints = 500;

/// What the L SLAK card says. It holds for every phase.
struct SlackOptions {
  bool given = false;
  WeightingScheme scheme = WeightingScheme::kFromSigma;
  bool constraintsOnly = false;
  double weightFactor = 1;  ///< multiplies the square root of every constraint's weight
};

struct ConstraintAtom {
  std::string name;
  AtomImage image;
};

/// The distance between two constraint atoms. Angles and torsions are worked out from distances
/// alone, so the sides that close their triangles are bonds too.
struct ConstraintBond {
  std::string name;
  std::array<int, 2> ends{};  ///< the lower first
};

/// A bond angle or a torsion, with its bonds in the order of `GeometricConstraint::bonds`.
struct ConstraintAngle {
  std::string name;
  std::vector<int> bonds;
};

/// One piece of geometry that joins the least squares as an observation.
struct GeometricConstraint {
  enum class Type { kBOND, kANGL, kEQUB, kLINE, kTORS, kEQUA };

  Type type = Type::kBOND;
  std::string name;  ///< of its bond, angle or torsion, or else the word of its card
  /// BOND: the bond. EQUB: the two bonds. ANGL and LINE: the side that closes the triangle, then
  /// the two bonds. EQUA: the same for each angle. TORS on atoms 1-2-3-4: 1-2, 2-3, 3-4, 1-4, 1-3
  /// and 2-4.
  std::vector<int> bonds;
  Real observed = 0;  ///< angstroms or degrees
  Real esd = 0;       ///< or the weight, when weights are used as read

  bool isAngular() const {
    return type == Type::kANGL || type == Type::kTORS || type == Type::kEQUA;
  }
};

/// The geometric slack constraints of a phase, with all that their cards have named.
struct GeometryConstraintLists {
  std::vector<ConstraintAtom> atoms;
  std::vector<ConstraintBond> bonds;
  std::vector<ConstraintAngle> angles;
  std::vector<ConstraintAngle> torsions;
  std::vector<GeometricConstraint> constraints;
};

/// The index of the first of `items` with this name.
template <class Named>
std::optional<int> indexOfName(const std::vector<Named>& items, std::string_view name) {
  for (int i = 0; i < countOf(items); ++i) {
    if (items[i].name == name) return i;
  }
  return std::nullopt;
}

/// Two bonds that meet at an atom, and the side that closes their triangle.
struct BondTriangle {
  int closing = 0;
  int first = 0;  ///< the lower of the two
  int second = 0;
  int sharedAtom = 0;

  std::vector<int> sides() const { return {closing, first, second}; }
};

/// Finds items in the lists, and adds those that are new. An empty name is made up from the item's
/// number. Each function gives nothing after counting an input error.
class ConstraintListBuilder {
 public:
  ConstraintListBuilder(GeometryConstraintLists& lists, const Crystal& crystal, Listing& listing)
      : lists_(lists), crystal_(crystal), listing_(listing) {}

  /// The constraint atom of this name, or without a name the one that is this image.
  std::optional<int> ADDATM(const std::string& name, const AtomImage& image);

  /// The bond between two constraint atoms.
  std::optional<int> ADDBON(const std::string& name, int end1, int end2);

  /// The triangle of two bonds with a common atom.
  std::optional<BondTriangle> BONTRI(int bond1, int bond2);

  /// The angle at the shared atom of a triangle.
  std::optional<int> ADDANG(const std::string& name, const BondTriangle& triangle);

  /// The torsion of two bonds about the one that joins them, with its bonds in the order given.
  std::optional<ConstraintAngle> ADDTOR(const std::string& name, int outer1, int axis, int outer2);

  /// Receives the atoms of an L PLAN card. Planarity is not constrained.
  static void ADDPLN(std::span<const int> /*atoms*/) {}

 private:
  bool isAtomName(const std::string& name) const;
  bool keepsItsName(const std::string& name, const std::string& oldName, const std::string& kind);
  int otherEnd(int bond, int end) const;

  GeometryConstraintLists& lists_;
  const Crystal& crystal_;
  Listing& listing_;
};

/// A name of four characters: the stem, with the number written over its end.
std::string MAKNAM(std::string_view stem, int number);

/// Exchanges two integers.
constexpr void FLIP(int& a, int& b) { std::swap(a, b); }

}  // namespace talvex
