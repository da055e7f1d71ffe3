#pragma once

#include <vector>

#include "lib/crystal/crystal.h"
#include "lib/magnetic/magnetic_structure.h"

namespace talvex {

/// Every operator that leaves a site in place, the identity and the inverted ones included.
std::vector<SignedOperator> siteGroup(const SymmetryOperators& group, const SiteSymmetry& site);

/// Makes the images of a magnetic atom. In a modulated structure they fall into sublattices, each
/// the atoms that the magnetic group relates, and the phases of the Q PSI cards are given to these.
void PSICON(MagneticAtom& atom, const MagneticStructure& structure, const Crystal& crystal,
            Listing& listing);

}  // namespace talvex
