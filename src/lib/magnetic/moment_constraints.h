#pragma once

#include "lib/crystal/crystal.h"
#include "lib/lsq/requests.h"
#include "lib/magnetic/magnetic_structure.h"

namespace talvex {

// Phases are numbered from 1 here, as in a parameter code.

/// Once the cards have been read without error: makes each atom's images and sublattices, and
/// brings its moment into line with the symmetry.
void MAGCNC(MagneticStructure& structure, const Crystal& crystal, Listing& listing);

/// Fixes the magnetic parameters that the atoms do not have or that the symmetry settles, and the
/// first phase angle, which sets the origin of the modulation. Ties the angles of each atom.
void MAGCNL(MagneticStructure& structure, const Crystal& crystal, int phase,
            FixAndConstraintLists& requests, Listing& listing);

/// Ties the shifts of the angles so that a moment stays in an oblique plane and the axes of a helix
/// stay perpendicular. The ties hold for the angles as they are now, and replace earlier ones.
void tieAngles(const MagneticStructure& structure, int phase, FixAndConstraintLists& requests);

namespace DOMAG {
/// After a cycle, restores the relations among angles, which the shifts keep only to first order.
void refresh(MagneticStructure& structure);
}  // namespace DOMAG

}  // namespace talvex
