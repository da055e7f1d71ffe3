#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lib/crystal/cell.h"

namespace talvex {

/// What becomes of the reflections on a bounding plane. The diagnostic listing shows the numbers.
enum class PlaneMark {
  kExcluded = 0,    ///< their equivalents on another plane are taken instead
  kGeneral = 1,     ///< they count in full
  kMirror = 2,      ///< they count half
  kSplit = 3,       ///< a twofold axis lies in the plane, so only one side of it belongs
  kSplitTwice = 4,  ///< Friedel's law alone: one side of a line belongs, and half of that line
};

/// What becomes of the reflections on an edge.
struct EdgeMark {
  int divisor = 1;        ///< of the general multiplicity; 0 when the edge does not belong
  bool oneSense = false;  ///< the edge of a wedge is a whole line, of which only half belongs
};

/// Which parts of its boundary belong to a unit.
struct PolarAxes {
  std::array<PlaneMark, 3> planes = {PlaneMark::kGeneral, PlaneMark::kGeneral, PlaneMark::kGeneral};
  std::array<EdgeMark, 3> edges;
  /// Of a split plane, the h with a positive h . split belong. For kSplitTwice the second vector
  /// splits the line that the first leaves.
  std::array<Vec3, 3> splits;
};

/// A cone of reciprocal space that holds one reflection of each set of equivalents.
struct AsymmetricUnit {
  std::vector<Vec3> planes;   ///< at most three; h is inside when no plane . h is negative
  std::array<Vec3, 3> edges;  ///< each opposite the plane of its index; a wedge has only the last
  std::array<double, 3> dihedralAngles{};  ///< at the edges, in radians
  int laueOrder = 1;
  PolarAxes boundary;
};

/// Finds and lists the unit that holds the typical reflection of the U card. The group may be any
/// subgroup of the cell's symmetry.
AsymmetricUnit SYMUNI(const CardSection& cards, const SymmetryOperators& group,
                      const CellParameters& cell, Listing& listing);

/// The general reflection that the unit is to hold: that of the U card, or 13 11 10.
Vec3 INPUTU(const CardSection& cards, Listing& listing);

/// The inner side of a plane as an inequality, such as "h>=k" or "-h+2k>=0".
std::string PRIPLN(const Vec3& plane);

/// Where a reflection lies relative to a unit.
struct PlaceInUnit {
  enum Kind { kOutside, kInside, kOnPlane, kOnEdge };

  Kind kind = kOutside;
  int index = 0;  ///< of the plane or the edge
};

/// Places `h`, whose indices need not be whole.
PlaceInUnit INBOX(const AsymmetricUnit& unit, const Vec3& h);

/// A shortest lattice vector in a plane of the unit, pointing inwards and not along `excluded`.
Vec3 INVENT(const AsymmetricUnit& unit, const Vec3& plane, const Vec3& excluded);

/// The multiplicity of `h`; 0 when it does not belong to the unit.
int MULBOX(const AsymmetricUnit& unit, const Vec3& h);

struct FoldedReflection {
  Vec3 indices;
  SignedOperator by;
  int multiplicity = 0;
};

/// The equivalent of `h` that lies in the unit.
std::optional<FoldedReflection> ASUNIT(const AsymmetricUnit& unit, const SymmetryOperators& group,
                                       const Vec3& h);

}  // namespace talvex
