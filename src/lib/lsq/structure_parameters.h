#pragma once

#include "lib/crystal/crystal.h"
#include "lib/lsq/normal_matrix.h"
#include "lib/lsq/requests.h"
#include "lib/lsq/shifts.h"

namespace talvex {

/// Imposes the symmetry of the cell on A* to F* of a phase (numbered from 1, as in a code).
void CELREL(const SymmetryOperators& group, int phase, FixAndConstraintLists& requests);

/// Imposes each atom's site symmetry, and ties the atoms that share a scattering factor.
void F2RELA(const Crystal& crystal, int phase, FixAndConstraintLists& requests);

/// Shifts the reciprocal product that the code names.
void CELSHF(CellParameters& cell, ShiftControl& shift);

/// Records the variable of reciprocal product `product` (1 to 6 for A* to F*).
void CELSHFV(CellParameters& cell, int product, int variable);

/// Leaves all six reciprocal products without a variable.
void CELSHFV(CellParameters& cell);

/// Covariances among the six terms of each of the cell's three descriptions.
struct CellCovariances {
  Matrix reciprocalProducts;
  Matrix directProducts;
  Matrix parameters;  ///< angles in degrees
};

/// Carries the inverted normal matrix, scaled by chi squared, over to the cell.
CellCovariances MATCEL(const CellParameters& cell, const NormalMatrix& inverse,
                       const LsqParameterTable& table, double chiSquared);

/// Rebuilds the cell once all its shifts are in, and lists it with its esds. A cell that is no
/// longer possible stops the run.
void finishCellShifts(CellParameters& cell, const NormalMatrix& inverse,
                      const LsqParameterTable& table, double chiSquared, Listing& listing);

/// Records the variable of one parameter (species 1 to 12) of the atom with index `atom`.
void F2VAR8(Crystal& crystal, int atom, int species, int variable);

/// Clears the variables of every atom.
void F2VAR8Z(Crystal& crystal);

/// Shifts the atom parameter that the code names.
void F2SHFT(Crystal& crystal, ShiftControl& shift);

/// The value of that parameter as its limits see it: an anisotropic term in the convention of the
/// atom's T card.
LimitedValue atomValueBefore(const Crystal& crystal, const ParameterCode& code);

}  // namespace talvex
