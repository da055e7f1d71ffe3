/*
 * Links the parameters of a single-crystal magnetic refinement to the variables of the least
 * squares. PARRUN lists the parameter codes, VARMAK chooses among them with DFLTMG as its default
 * rule, and VARSMG writes each variable's index into the parameter that its code names. After a
 * cycle, DOMAG::shift changes one magnetic parameter, and for a helix DOMAG::remakeVariables
 * repeats the listing, choice and writing. Codes count atoms and scales from 1 but the arrays
 * start at 0, hence the subtractions of one.
 */
#include "lib/magnetic/magnetic_parameters.h"

#include "lib/lsq/structure_parameters.h"
#include "lib/magnetic/moment_constraints.h"

namespace talvex {
namespace {

using namespace family;

// What the first family holds in a single-crystal refinement, beside the cell and TFAC.
constexpr int kDomainRadius = 8;
constexpr int kMosaicSpread = 9;
constexpr int kScales = 2;  ///< a genus, whose species are the scale factors

bool isCellProduct(int species) { return species >= kFirstCellProduct && species < kDomainRadius; }

/// A parameter of the first family.
Refinable& overallParameter(SingleCrystalModel& model, const ParameterCode& code) {
  // The genus must be tested first: scale factor 8 has the same species number as the domain
  // radius.
  if (code.genus == kScales) return model.scales.scales[code.species - 1];
  if (isCellProduct(code.species)) {
    return model.crystal.cell.refined[code.species - kFirstCellProduct];
  }
  if (code.species == kDomainRadius) return model.extinction.domainRadius;
  if (code.species == kMosaicSpread) return model.extinction.mosaicSpread;
  return model.temperatureFactor.value;
}

}  // namespace

void MAGVAR::clear(MagneticStructure& structure) {
  for (MagneticAtom& atom : structure.atoms) {
    // One loop covers phases, angles and moments, which relies on their species numbers being
    // consecutive.
    for (int species = kFirstSublatticePhase; species <= kLastAtomSpecies; ++species) {
      magneticParameter(atom, species).variable = kNotRefined;
    }
  }
}

void MAGVAR::record(MagneticStructure& structure, int atom, int species, int variable) {
  const std::optional<int> index = structure.magneticIndex(atom);
  // magneticParameter turns the species into an array index without a check, so the range must be
  // tested first; one below kFirstSublatticePhase would give index -1.
  if (!index || species < kFirstSublatticePhase || species > kLastAtomSpecies) return;
  magneticParameter(structure.atoms[*index], species).variable = variable;
}

void DOMAG::shift(MagneticStructure& structure, ShiftControl& shift) {
  const std::optional<int> index = structure.magneticIndex(shift.code.genus - 1);
  if (!index) stopOnProgramError("shift for an atom without a moment in DOMAG");
  const int species = shift.code.species;
  Refinable& parameter = magneticParameter(structure.atoms[*index], species);
  ADJUST(parameter, shift);
  // Only angles are brought back into range, not phases or moments. The new value is copied to the
  // control again, so that it agrees with what is stored.
  if (species >= kFirstMomentAngle && species < kFirstMoment) {
    parameter.value = static_cast<Real>(withinHalfTurn(parameter.value));
    shift.newValue = parameter.value;
  }
}

std::vector<ParameterCode> PARRUN(const SingleCrystalModel& model) {
  std::vector<ParameterCode> codes;
  const auto addGenus = [&](int family, int genus, int speciesCount) {
    for (int species = 1; species <= speciesCount; ++species) {
      codes.push_back({family, genus, species, 1, 1});
    }
  };
  // This order is the one VARMAK demands, family by family. Every atom gets the magnetic species
  // too, even one without a moment; DFLTMG turns those down.
  addGenus(kPhase, 1, kMosaicSpread);
  addGenus(kPhase, kScales, countOf(model.scales.scales));
  for (int atom = 1; atom <= countOf(model.crystal.atoms); ++atom) {
    addGenus(kAtom, atom, kLastAtomSpecies);
  }
  return codes;
}

bool DFLTMG(const SingleCrystalModel& model, const ParameterCode& code) {
  const int species = code.species;
  if (code.family == kPhase && code.genus == 1) {
    if (species == kDomainRadius || species == kMosaicSpread) return false;
    // What remains here is the temperature factor, always refined by default, and the cell, which
    // needs slack constraints.
    return !isCellProduct(species) || model.hasSlackConstraints;
  }
  if (code.family != kAtom) return true;
  const MagneticStructure& magnetism = model.magnetism;
  // This also turns down the non-magnetic parameters of all atoms, which are refined only on
  // request.
  if (species < kFirstSublatticePhase || !magnetism.magneticIndex(code.genus - 1)) return false;
  if (species < kFirstMomentAngle) return magnetism.isModulated();
  // A helix refines both axes; any other type only the direction and moment of the first.
  return magnetism.isHelical() || species == thetaSpecies(0) || species == phiSpecies(0) ||
         species == momentSpecies(0);
}

void VARSMG(SingleCrystalModel& model, const LsqParameterTable& table) {
  F2VAR8Z(model.crystal);
  // Old indices must go first, since a parameter that has left the table would otherwise still
  // point to some variable.
  MAGVAR::clear(model.magnetism);
  for (const ParameterCode& code : PARRUN(model)) {
    if (code.family == kPhase) overallParameter(model, code).variable = kNotRefined;
  }
  // The index counts all variables, dependent ones included, and not just the basic ones.
  for (int variable = 0; variable < table.variableCount(); ++variable) {
    const ParameterCode& code = table.variables[variable].code;
    if (code.family != kAtom) {
      overallParameter(model, code).variable = variable;
    } else if (code.species < kFirstSublatticePhase) {
      F2VAR8(model.crystal, code.genus - 1, code.species, variable);
    } else {
      MAGVAR::record(model.magnetism, code.genus - 1, code.species, variable);
    }
  }
}

void DOMAG::remakeVariables(SingleCrystalModel& model, FixAndConstraintLists requests,
                            LsqParameterTable& table, Listing& listing) {
  // The refresh comes first because tieAngles works from the refreshed structure. The requests are
  // a copy, so the ties made here do not pile up in the caller's lists from one call to the next.
  refresh(model.magnetism);
  if (!model.magnetism.isHelical()) return;
  tieAngles(model.magnetism, 1, requests);
  const auto byDefault = [&](const ParameterCode& code) { return DFLTMG(model, code); };
  table = VARMAK(PARRUN(model), requests, byDefault, listing);
  VARSMG(model, table);
}

}  // namespace talvex
