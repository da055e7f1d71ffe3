#pragma once

#include <optional>
#include <vector>

#include "lib/crystal/cell.h"

namespace talvex {

/// A cone of reciprocal space that holds one reflection of each set of equivalents.
struct AsymmetricUnit {
  std::vector<Vec3> planes;  ///< at most three; h is inside when no plane . h is negative
  int laueOrder = 1;
};

/// Finds and lists the unit that holds the typical reflection of the U card.
AsymmetricUnit SYMUNI(const CardSection& cards, const SymmetryOperators& group,
                      const CellParameters& cell, Listing& listing);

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
