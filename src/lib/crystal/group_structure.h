#pragma once

#include "lib/crystal/symmetry_cards.h"

namespace talvex {

/// The bit of the I cards' OUTP that lists the tables of the symmetry routines.
inline constexpr int kSymmetryDiagnostics = 16;

/// Gives a closed group its final shape: without the inversion, and numbered from its generators.
SymmetryOperators SYMGEN(const ClosedGroup& closed, const InstructionCardValues& instructions,
                         Listing& listing);

/// Lists the multiplication table, the inverses and the orders.
void listGroupTables(const SymmetryOperators& group, Listing& listing);

}  // namespace talvex
