/*
 * Checks the magnetic input of a phase and prints it as a table, with one layout for kHELI,
 * another for kAMOD and a third for the rest. checkAndList goes atom by atom, reporting gaps
 * through checkAtom before listAtom prints the row. Errors are counted as they are met, and
 * stopOnInputErrors is called only after the last atom, so that one run can report them for all
 * atoms.
 */
#include <set>
#include <string>
#include <utility>

#include "lib/io/fields.h"
#include "lib/magnetic/magnetic_cards.h"

namespace talvex {
namespace {

using field::A;
using field::F;
using field::X;

// The spacing goes with the field widths in listAtom, axisFields and listPhases, so a change in
// one needs a change in the other.
void listHeading(MagneticType type, Listing& listing) {
  MESS(listing, 1, "Magnetic moments, form factors and polar angles of spin directions");
  MESS(listing, 0, "with respect to orthogonal crystallographic axes are:");
  const std::string phases = "Op. Phase   Op. Phase   Op. Phase   Op. Phase   ";
  if (type == MagneticType::kHELI) {
    const std::string axis = X(4) + "Moment   Theta    Phi ";
    listing.line(X(5) + "Atom     Form" + X(11) + "Major Axis" + X(16) + "Minor Axis" + X(12) +
                 "Phase Angles");
    listing.line(X(13) + "factor" + axis + axis + X(3) + phases);
  } else if (type == MagneticType::kAMOD) {
    listing.line(X(5) + "Atom     Form    Moment    Theta    Phi" + X(16) + "Phase Angles");
    listing.line(X(13) + "factor" + X(31) + phases);
  } else {
    listing.line(X(5) + "Atom     Moment     Form       Theta       Phi");
    listing.line(X(25) + "factor");
  }
}

void checkAtom(const MagneticAtom& atom, const std::string& name, bool helical, Listing& listing) {
  const auto& [major, minor] = atom.axes;
  // The two tests are exclusive, so that an atom with no card is not also told that its card is
  // incomplete.
  if (!major.hasTheta) {
    ERRCH2(listing, name, Action::kCount, "No Q SDIR card for", "");
  } else if (!major.hasPhi || (helical && !(minor.hasTheta && minor.hasPhi))) {
    ERRCH2(listing, name, Action::kCount, "Not enough data on SDIR card for", "");
  }
  // A zero major moment is only a warning, and it hides the check for the second moment of a
  // helix.
  if (major.moment.value == 0) {
    listing.both(" WARNING ** Zero moment for " + name);
  } else if (helical && !minor.hasMoment) {
    ERRCH2(listing, name, Action::kCount, "Not enough data on MU card for", "");
  }
  for (int s = 0; s < countOf(atom.phaseOperators); ++s) {
    if (atom.phaseOperators[s]) continue;
    ERRIN2(listing, s + 1, Action::kCount, "PSI value for sublattice",
           "missing on PSI " + name + " card");
  }
}

std::string axisFields(const MomentAxis& axis) {
  return F(axis.moment.value, 8, 3) + F(axis.theta.value, 8, 1) + F(axis.phi.value, 8, 1);
}

/// Ends a line with the phases of the sublattices.
void listPhases(const MagneticAtom& atom, std::string line, int perLine, Listing& listing) {
  // Taken before any phase is added, so that a second line starts under the first phase. A helix
  // with four phases and a perLine of 3 puts the fourth there.
  const int indent = countOf(line);
  for (int s = 0; s < countOf(atom.phaseOperators); ++s) {
    if (s == perLine) listing.line(std::exchange(line, X(indent)));
    // A missing operator is shown as 0; checkAtom has already reported it.
    const int number = atom.phaseOperators[s] ? atom.phaseOperators[s]->number() : 0;
    line += field::I(number, 3) + F(atom.phases[s].value, 7, 1) + X(2);
  }
  listing.line(line);
}

void listAtom(const MagneticAtom& atom, const std::string& name, const std::string& label,
              MagneticType type, Listing& listing) {
  const auto& [major, minor] = atom.axes;
  const std::string start = X(5) + name + X(5) + label + X(2) + axisFields(major);
  if (type == MagneticType::kHELI) {
    listPhases(atom, start + X(2) + axisFields(minor) + X(4), 3, listing);
  } else if (type == MagneticType::kAMOD) {
    listPhases(atom, start + X(5), 4, listing);
  } else {
    listing.line(X(5) + name + X(2) + F(major.moment.value, 8, 4) + X(7) + label + X(2) +
                 F(major.theta.value, 10, 2) + F(major.phi.value, 10, 2));
  }
}

}  // namespace

void DOMAG::checkFormFactors(const MagneticStructure& structure, const Crystal& crystal, int source,
                             Listing& listing) {
  std::set<int> missing;
  for (const MagneticAtom& atom : structure.atoms) {
    // An atom with no form factor is passed over here, as checkAndList reports it.
    if (!atom.formFactor || crystal.factors.isGiven(source, *atom.formFactor)) continue;
    // Atoms can share a form factor; insert() refuses a repeat, so each missing factor is reported
    // once.
    if (!missing.insert(*atom.formFactor).second) continue;
    ERRCH2(listing, crystal.factors.labels[*atom.formFactor], Action::kCount, "factor",
           "needed but not read for source " + std::to_string(source + 1));
  }
}

void DOMAG::checkAndList(const MagneticStructure& structure, const Crystal& crystal,
                         Listing& listing) {
  listHeading(structure.type, listing);
  for (const MagneticAtom& atom : structure.atoms) {
    const std::string name = A(crystal.atoms[atom.atom].name, 4);
    if (!atom.formFactor) {
      ERRCH2(listing, name, Action::kCount, "No magnetic form factor for", "");
      // The rest needs the label of the form factor, and there is none to look up.
      continue;
    }
    checkAtom(atom, name, structure.isHelical(), listing);
    listAtom(atom, name, A(crystal.factors.labels[*atom.formFactor], 4), structure.type, listing);
  }
  stopOnInputErrors(listing, "from DOMAG(2)");
}

}  // namespace talvex
