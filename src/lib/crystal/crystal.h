#pragma once

#include <string>
#include <vector>

#include "lib/crystal/asymmetric_unit.h"
#include "lib/crystal/atoms.h"
#include "lib/crystal/scattering_factors.h"

namespace talvex {

/// The crystal structure of one phase. Without a structure it has neither atoms nor factors.
struct Crystal {
  std::string title;
  SymmetryOperators symmetry;
  CellParameters cell;
  AsymmetricUnit unit;
  std::vector<Atom> atoms;
  FormFactorTables factors;
};

/// Reads and lists the A cards, and notes the scattering-factor labels that they use.
void ATOPOS(Crystal& crystal, const CardSection& cards, Listing& listing);

/// Reads and lists the F cards for every source. Each label of an atom must get a factor in
/// each source; whoever noted another label asks `FormFactorTables::isGiven` afterwards.
/// A run on geometric constraints alone passes `required` false: it may do without F cards.
void PSTFOR(Crystal& crystal, const CardSection& cards, Qualifiers qualifiers, bool required,
            Listing& listing);

/// Reads and lists the T cards.
void SETANI(Crystal& crystal, const CardSection& cards, Listing& listing);

/// The new form of an A, "A SD" or T card.
std::string F2NEW(const Crystal& crystal, const Card& old);

/// The new form of an F card, with a further card after it where a refined SCAT needs one.
std::vector<std::string> newFactorCards(const Crystal& crystal, const Card& old);

}  // namespace talvex
