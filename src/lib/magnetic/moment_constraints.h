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
/// first phase angle, which sets the origin of the modulation.
void MAGCNL(MagneticStructure& structure, const Crystal& crystal, int phase,
            FixAndConstraintLists& requests, Listing& listing);

/// Keeps the two axes of a helix perpendicular.
namespace SPHELI {
/// Turns the minor axis until it is.
void orthogonalise(MagneticAtom& atom);

/// Demands it, to first order, of the shifts of the four angles as they are now.
void constrain(const MagneticAtom& atom, int phase, FixAndConstraintLists& requests);
}  // namespace SPHELI

namespace DOMAG {
/// After a cycle, restores the relations among angles, which the shifts keep only to first order.
void refresh(MagneticStructure& structure);
}  // namespace DOMAG

}  // namespace talvex
