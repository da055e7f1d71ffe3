/*
 * Links the cell and the atoms of a phase to the least-squares variables. CELREL and F2RELA turn
 * symmetry into requests that fix or tie parameters; the CELSHFV and F2VAR8 functions record which
 * variable a parameter got; CELSHF and F2SHFT apply the shifts. Shifts of the cell change just the
 * refined reciprocal products, so finishCellShifts has to follow the last of them to rebuild the
 * cell and carry the covariances over to it. Species and genus numbers in codes select the
 * parameter, and genus counts atoms from 1.
 */
#include "lib/lsq/structure_parameters.h"

#include <algorithm>

namespace talvex {
namespace {

/// How the shift of a reciprocal product follows from those of the basic variables.
std::vector<LsqParameterTable::Term> basicTermsOf(const Refinable& product,
                                                  const LsqParameterTable& table) {
  // A product without a variable has no terms, so its rows and columns in the covariances gain
  // nothing. A basic one is its own single term with coefficient 1, and a dependent one brings the
  // relation that VARMAK worked out.
  if (!product.refined()) return {};
  const LsqParameterTable::Variable& variable = table.variables[product.variable];
  if (variable.basic == LsqParameterTable::kDependent) return variable.relation;
  return {{variable.basic, 1}};
}

/// The covariances of new quantities; `slopes`(i, j) is the derivative of new j by old i.
Matrix propagated(const Matrix& covariances, const Matrix& slopes) {
  // This is the usual law of propagation, S^T C S, and it needs the old quantities along the rows
  // of S. With one old quantity of variance 4 and a slope of 3, the new variance is 3 * 4 * 3 =
  // 36.
  return GMPRD(GMTRAN(slopes), GMPRD(covariances, slopes));
}

CellEsds esdsOf(const CellParameters& cell, const CellCovariances& covariances) {
  CellEsds esds;
  for (int i = 0; i < 6; ++i) {
    // Terms that symmetry fixes are passed over and keep the default esd, so that rounding in the
    // matrices does not show up as a tiny uncertainty.
    if (!cell.directRelations.isFixed(i)) {
      // Rounding can leave a variance slightly below 0, whose square root would be NaN.
      esds.products[i] = std::sqrt(std::max(covariances.directProducts(i, i), 0.0));
    }
    if (!cell.isSetBySymmetry(i)) {
      esds.parameters[i] = std::sqrt(std::max(covariances.parameters(i, i), 0.0));
    }
  }
  return esds;
}

/// Tied products follow the first of them, so that neither rounding nor a fudge factor on only one
/// can take the cell out of its crystal system.
void takeShiftedProducts(CellParameters& cell) {
  const RelationChains& relations = cell.reciprocalRelations;
  for (int i = 0; i < 6; ++i) {
    const int head = relations.head(i);
    // The value of a tied product is not read from its own entry in `refined`. If B* is tied to A*
    // in the proportion 1, it becomes A* even where the two entries have drifted apart.
    cell.reciprocal.products[i] = relations.proportion(i, head) * cell.refined[head].value;
  }
}

RelationChains anisotropicRelations(const SymmetryOperators& group, const SiteSymmetry& site) {
  // The inversion leaves every tensor of the second rank as it is.
  RelationChains relations(6);
  // Relations from the generators pile up in one set of chains; the generators are enough, as what
  // they leave unchanged the whole site group leaves unchanged.
  for (const SignedOperator& generator : site.generators) {
    RELSM6(relations, group.operators[generator.index].rotation);
  }
  return relations;
}

/// `atom` is 0 for every atom of the phase.
void fixAnisotropicTerms(int atom, int phase, FixAndConstraintLists& requests) {
  for (int species = family::kFirstAnisotropic; species < family::kScattering; ++species) {
    requests.FIXNAM(family::kAtom, atom, species, phase, 1, Origin::kSymmetry);
  }
}

/// The parameter, `const` or not, of any species but the scattering factor, which is not the
/// atom's own.
template <class AnyAtom>
auto& parameterOf(AnyAtom& atom, int species) {
  // The result is a reference into the atom, so callers can record a variable or shift the value
  // through it. An anisotropic species of an atom without anisotropic terms falls through to the
  // program error at the end.
  if (species == family::kOccupancy) return atom.occupancy;
  if (species == family::kIsotropicB) return atom.isotropicB;
  if (species >= family::kFirstCoordinate && species < family::kFirstAnisotropic) {
    return atom.coordinates[species - family::kFirstCoordinate];
  }
  if (species >= family::kFirstAnisotropic && species < family::kScattering && atom.anisotropic) {
    return atom.anisotropic->beta[species - family::kFirstAnisotropic];
  }
  stopOnProgramError("atom " + atom.name + " has no parameter of species " +
                     std::to_string(species));
}

/// Limits and listed values are in the convention of the user's T card: `toUser` times beta.
void shiftInUserConvention(Refinable& beta, double toUser, ShiftControl& shift) {
  // ADJUST works on a copy in the user's units, then value and esd are divided back, so `toUser`
  // must not be 0. With toUser 4, a beta of 0.01 and a shift of 0.002 become 0.04 and 0.008; if
  // all of the shift is applied, 0.048 goes back as 0.012. The caller's ShiftControl is left in
  // the user's units.
  Refinable term{static_cast<Real>(toUser * beta.value), beta.variable};
  shift.shift *= toUser;
  shift.esd *= toUser;
  if (shift.applied) *shift.applied *= toUser;
  ADJUST(term, shift);
  beta.value = static_cast<Real>(term.value / toUser);
  beta.esd = static_cast<Real>(term.esd / toUser);
}

}  // namespace

void CELREL(const SymmetryOperators& group, int phase, FixAndConstraintLists& requests) {
  requests.FIXREL(group.cellRelations, {family::kPhase, 1, family::kFirstCellProduct, phase, 1},
                  Origin::kSymmetry);
}

void F2RELA(const Crystal& crystal, int phase, FixAndConstraintLists& requests) {
  const std::vector<Atom>& atoms = crystal.atoms;
  if (atoms.empty()) return;
  const bool anyAnisotropic = std::any_of(
      atoms.begin(), atoms.end(), [](const Atom& atom) { return atom.anisotropic.has_value(); });
  // With no anisotropic atom in the phase, one set of requests for atom 0 covers them all;
  // otherwise the isotropic atoms are dealt with one by one below.
  if (!anyAnisotropic) fixAnisotropicTerms(0, phase, requests);

  const auto code = [phase](int index, int species) {
    return ParameterCode{family::kAtom, index + 1, species, phase, 1};
  };
  // For each scattering factor, the index of the first atom that uses it; empty until one is met.
  std::vector<std::optional<int>> firstUser(crystal.factors.labels.size());
  for (int index = 0; index < countOf(atoms); ++index) {
    const Atom& atom = atoms[index];
    requests.FIXREL(RELPOS(crystal.symmetry, atom.site), code(index, family::kFirstCoordinate),
                    Origin::kSymmetry);
    if (atom.anisotropic) {
      requests.FIXREL(anisotropicRelations(crystal.symmetry, atom.site),
                      code(index, family::kFirstAnisotropic), Origin::kSymmetry);
    } else if (anyAnisotropic) {
      fixAnisotropicTerms(index + 1, phase, requests);
    }
    // Atoms with the same factor share one multiplier, so their shifts must be equal: this atom's
    // shift minus the first one's is 0. If atoms 1, 3 and 4 share a factor, 3 and 4 are each tied
    // to 1.
    if (std::optional<int>& first = firstUser[atom.factor]) {
      requests.ADDCON(
          {{code(index, family::kScattering), 1}, {code(*first, family::kScattering), -1}},
          Origin::kSymmetry);
    } else {
      first = index;
    }
  }
}

void CELSHF(CellParameters& cell, ShiftControl& shift) {
  // The rest of the cell still describes the old products until finishCellShifts runs.
  ADJUST(cell.refined[shift.code.species - family::kFirstCellProduct], shift);
}

void CELSHFV(CellParameters& cell, int product, int variable) {
  if (product < 1 || product > countOf(cell.refined)) {
    stopOnProgramError("CELSHFV given reciprocal product " + std::to_string(product));
  }
  cell.refined[product - 1].variable = variable;
}

void CELSHFV(CellParameters& cell) {
  for (Refinable& product : cell.refined) product.variable = kNotRefined;
}

// The slopes are taken at the cell as it stands, so the cell must already be derived from its
// shifted products.
CellCovariances MATCEL(const CellParameters& cell, const NormalMatrix& inverse,
                       const LsqParameterTable& table, double chiSquared) {
  Matrix reciprocal(6, 6);
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      for (const auto& a : basicTermsOf(cell.refined[i], table)) {
        for (const auto& b : basicTermsOf(cell.refined[j], table)) {
          // Summing over pairs of basic terms carries ties through. Where B* follows A* with
          // coefficient 1, both get the same variance, and their covariance equals it.
          reciprocal(i, j) +=
              chiSquared * a.coefficient * b.coefficient * inverse.ELEMAT(a.basic, b.basic);
        }
      }
    }
  }
  const Matrix direct = propagated(reciprocal, CELMAT(cell));
  // CELLMA's matrix is inverted because the step goes from the direct products to the parameters,
  // and `propagated` wants the slopes in that direction.
  return {reciprocal, direct, propagated(direct, GMINV(CELLMA(cell)))};
}

void finishCellShifts(CellParameters& cell, const NormalMatrix& inverse,
                      const LsqParameterTable& table, double chiSquared, Listing& listing) {
  // This comes first, because everything below is derived from the reciprocal products it sets.
  takeShiftedProducts(cell);
  // The esds need the new cell, and its listing needs the esds.
  deriveCell(cell, Space::kDirect, GivenAs::kProducts, listing);
  cell.refinedEsds = esdsOf(cell, MATCEL(cell, inverse, table, chiSquared));
  RECELL(cell, Space::kDirect, GivenAs::kProducts, listing);
  CELSDP(cell, listing);
}

void F2VAR8(Crystal& crystal, int atom, int species, int variable) {
  // `atom` is an index from 0 here, unlike the genus of a code. A scattering variable is stored
  // with the atom, although the multiplier it belongs to is kept with the factor.
  Atom& owner = crystal.atoms[atom];
  (species == family::kScattering ? owner.scatteringVariable
                                  : parameterOf(owner, species).variable) = variable;
}

void F2VAR8Z(Crystal& crystal) {
  for (Atom& atom : crystal.atoms) {
    for (Refinable& coordinate : atom.coordinates) coordinate.variable = kNotRefined;
    if (atom.anisotropic) {
      for (Refinable& beta : atom.anisotropic->beta) beta.variable = kNotRefined;
    }
    atom.scatteringVariable = atom.occupancy.variable = atom.isotropicB.variable = kNotRefined;
  }
}

void F2SHFT(Crystal& crystal, ShiftControl& shift) {
  Atom& atom = crystal.atoms[shift.code.genus - 1];
  const int species = shift.code.species;
  if (species == family::kScattering) {
    // The multiplier belongs to the scattering factor, so the change reaches all atoms that use
    // it.
    ADJUST(crystal.factors.bySource[0][atom.factor].multiplier, shift);
    return;
  }
  Refinable& parameter = parameterOf(atom, species);
  if (species >= family::kFirstAnisotropic && species < family::kScattering) {
    const int term = species - family::kFirstAnisotropic;
    shiftInUserConvention(parameter, CONATF(*atom.anisotropic, term, crystal.cell), shift);
  } else {
    ADJUST(parameter, shift);
  }
}

LimitedValue atomValueBefore(const Crystal& crystal, const ParameterCode& code) {
  const Atom& atom = crystal.atoms[code.genus - 1];
  const int species = code.species;
  if (species == family::kScattering) {
    return {crystal.factors.bySource[0][atom.factor].multiplier.value};
  }
  const Refinable& parameter = parameterOf(atom, species);
  if (species < family::kFirstAnisotropic || species >= family::kScattering) {
    return {parameter.value};
  }
  const double toUser =
      CONATF(*atom.anisotropic, species - family::kFirstAnisotropic, crystal.cell);
  // The value is converted with the same CONATF factor as in F2SHFT; otherwise the limits would be
  // compared with a number in other units than the one shifted. The factor goes along with it.
  return {toUser * parameter.value, toUser};
}

}  // namespace talvex
