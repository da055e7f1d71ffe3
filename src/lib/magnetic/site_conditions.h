#pragma once

#include "lib/crystal/crystal.h"
#include "lib/magnetic/magnetic_structure.h"

namespace talvex {

/// Which of the parameters of a moment axis the symmetry settles.
struct FixedBySymmetry {
  bool theta = false;
  bool phi = false;
  bool moment = false;

  explicit FixedBySymmetry(const AllowedDirections& allowed);

  /// The axis lies in an oblique plane, where neither angle is fixed but each follows the other.
  bool anglesTied = false;
};

/// Finds the directions that the site of a magnetic atom allows, turns its moment to the nearest of
/// them, and lists what is fixed.
void MAGCON(MagneticAtom& atom, const MagneticStructure& structure, const Crystal& crystal,
            Listing& listing);

}  // namespace talvex
