#pragma once

#include <vector>

#include "lib/crystal/crystal.h"
#include "lib/lsq/single_crystal_parameters.h"
#include "lib/lsq/variables.h"
#include "lib/magnetic/magnetic_structure.h"

namespace talvex {

/// Tells the magnetic parameters of the atoms which variables they are.
namespace MAGVAR {
void clear(MagneticStructure& structure);

/// Does nothing for an atom without a moment, or for a species that is not magnetic.
void record(MagneticStructure& structure, int atom, int species, int variable);
}  // namespace MAGVAR

namespace DOMAG {
/// Shifts the magnetic parameter of an atom that the code names.
void shift(MagneticStructure& structure, ShiftControl& shift);
}  // namespace DOMAG

// The rest serves a refinement against single-crystal structure factors, whose one phase has the
// number 1. A profile refinement makes its variables itself.

struct SingleCrystalModel {
  Crystal crystal;
  MagneticStructure magnetism;
  OverallTempFactor temperatureFactor;
  ExtinctionModel extinction;
  ScaleFactorData scales;
  bool hasSlackConstraints = false;
};

/// Every parameter of the model, in the order of the variables.
std::vector<ParameterCode> PARRUN(const SingleCrystalModel& model);

/// The default rule for VARMAK: the scales, the overall temperature factor and the magnetic
/// parameters that the type of structure has; the cell too if slack constraints determine it.
bool DFLTMG(const SingleCrystalModel& model, const ParameterCode& code);

/// Tells each parameter of the model which variable it is, if any.
void VARSMG(SingleCrystalModel& model, const LsqParameterTable& table);

namespace DOMAG {
/// Refreshes the moments. A helix also gets its variables anew, since the constraint that keeps
/// its axes perpendicular changes as they turn.
void remakeVariables(SingleCrystalModel& model, FixAndConstraintLists requests,
                     LsqParameterTable& table, Listing& listing);
}  // namespace DOMAG

}  // namespace talvex
