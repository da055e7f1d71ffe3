#pragma once

#include "lib/crystal/asymmetric_unit.h"
#include "lib/crystal/laue_group.h"

namespace talvex {

/// Works out which parts of the planes and edges of a cone belong to the unit, and what the
/// multiplicity is on them.
PolarAxes POLUNI(const AsymmetricUnit& unit, const LaueGroup& laue, Listing& listing);

/// Counts the equivalents of the low-order reflections in and on the cone, and stops the run
/// unless the unit takes one of each set, with that count as its multiplicity.
void checkMultiplicities(const AsymmetricUnit& unit, const LaueGroup& laue);

/// Shows vectors one to a line, on the listing and the terminal.
void listDiagnosticVectors(std::span<const Vec3> vectors, Listing& listing);

}  // namespace talvex
