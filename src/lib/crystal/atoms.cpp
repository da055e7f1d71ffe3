/*
 * Turns the A cards into the crystal's atoms and prints them as a table. ATOPOS empties the old
 * lists, readAtoms gathers values and esds, which come on separate cards in either order, and
 * listAtom prints each atom or reports the card it lacks. Until the end, crystal.atoms and the
 * CardsSeen vector run in step, one entry per name at the same index. The symmetry must be in
 * place beforehand, because storing a position also works out its site and multiplicity.
 */
#include "lib/crystal/atom_cards.h"
#include "lib/crystal/atom_site.h"
#include "lib/crystal/crystal.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

/// Which of its two cards an atom has had.
struct CardsSeen {
  bool position = false;
  bool esds = false;
};

// Touches no value, so an esd card may come before or after the card with the position. A later
// esd card for the same atom silently overwrites the earlier one.
void storeEsds(Atom& atom, const AtomCard& read) {
  for (int i = 0; i < 3; ++i) atom.coordinates[i].esd = static_cast<Real>(read.position[i]);
  atom.isotropicB.esd = static_cast<Real>(read.isotropicB);
  atom.occupancy.esd = static_cast<Real>(read.occupancy);
}

void storeValues(Crystal& crystal, Atom& atom, const AtomCard& read) {
  for (int i = 0; i < 3; ++i) atom.coordinates[i].value = static_cast<Real>(read.position[i]);
  atom.isotropicB.value = static_cast<Real>(read.isotropicB);
  atom.occupancy.value = static_cast<Real>(read.occupancy);
  atom.factor = noteLabel(crystal.factors, read.factorLabel());
  // The order matters from here on: the site is worked out from the coordinates just stored, the
  // multiplicity from the site, and the fraction from the multiplicity.
  atom.site = siteAt(crystal.symmetry, atom.position());
  atom.multiplicity = multiplicityOf(crystal.symmetry, atom.site);
  // The cast keeps the division from being a whole-number one: 4 over 8 gives 0.5. A centred
  // lattice can exceed 1, as a general position with two centring vectors has 16 over 8, or 2.
  atom.fractionalMultiplicity =
      static_cast<double>(atom.multiplicity) / crystal.symmetry.fullCount();
}

/// A second A card gives an atom new values. Far from the first it must be meant for another atom,
/// and then one of the two would be lost.
bool mayReplace(const Atom& atom, const AtomCard& read, const Card& card, Listing& listing) {
  constexpr double kSamePlace = 0.1;
  Vec3 asStored;
  // Rounded to Real just as the stored coordinates were, so that the same number on both cards
  // compares equal.
  for (int i = 0; i < 3; ++i) asStored[i] = static_cast<Real>(read.position[i]);
  // The tolerance is in fractions of the cell edges, not angstroms. An x of 0.27 after 0.25 may
  // replace it, while 0.50 is counted as an error and the first card's values stay.
  if (GMSAME(atom.position(), asStored, kSamePlace)) {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "second A card for atom " + atom.name + " replaces the first");
    return true;
  }
  ERRCH2(listing, read.name, Action::kCount, "second A card for atom",
         "- names must differ in their first four characters", card.text);
  return false;
}

std::vector<CardsSeen> readAtoms(Crystal& crystal, const std::vector<Card>& cards,
                                 Listing& listing) {
  std::vector<CardsSeen> seen;
  for (const Card& card : cards) {
    const AtomCard read = INPUTA(card);
    read.faults.report(card, Action::kCount, listing);
    // The faults are already reported; without a name there is no atom to store the numbers under.
    if (read.name.empty()) continue;

    // An unknown name gets the index one past the end, which marks it as new. This works because
    // both vectors grow together below.
    const int index = IATOM(crystal.atoms, read.name).value_or(countOf(seen));
    if (index == countOf(seen)) {
      // Checked before the append, when `index` equals the number of atoms already held.
      ERRCHK::roomForAnother(listing, index, kMaxAtoms, Action::kStop, "atomic positions");
      crystal.atoms.emplace_back().name = read.name;
      seen.emplace_back();
    }
    if (read.givesEsds) {
      storeEsds(crystal.atoms[index], read);
      // mayReplace is asked just when a position was stored before, so a first card brings no
      // message, even if an esd card had already created the atom.
      seen[index].esds = true;
    } else if (!seen[index].position || mayReplace(crystal.atoms[index], read, card, listing)) {
      storeValues(crystal, crystal.atoms[index], read);
      seen[index].position = true;
    }
  }
  return seen;
}

std::string valuesText(const Atom& atom) {
  return field::eachF(atom.position(), 10, 4) + field::F(atom.isotropicB.value, 10, 4) +
         field::F(atom.occupancy.value, 10, 4) + field::X(3);
}

std::string valuesWithEsdsText(const Atom& atom, const RelationChains& relations) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    const Refinable& x = atom.coordinates[i];
    text += field::F(x.value, 8, 4);
    // The nine blanks are as wide as "+/-" and a six-column esd, which keeps the later columns
    // aligned when symmetry fixes a coordinate.
    text += relations.isFixed(i) ? field::X(9) : "+/-" + field::F(x.esd, 6, 4);
  }
  for (const Refinable& parameter : {atom.isotropicB, atom.occupancy}) {
    text += field::F(parameter.value, 7, 3) + "+/-" + field::F(parameter.esd, 5, 3);
  }
  return text + field::X(2);
}

std::string siteText(const SiteSymmetry& site) {
  if (site.order == 1 && !site.onCentre) return {};
  const std::vector<SignedOperator>& generators = site.generators;
  // Absent generators print as 1 and 0, so a site with nothing but a centre shows "  1  0 -1".
  return field::I(generators.empty() ? 1 : generators[0].number(), 3) +
         field::I(generators.size() < 2 ? 0 : generators[1].number(), 3) +
         (site.onCentre ? " -1" : "");
}

void listAtom(const Crystal& crystal, const Atom& atom, CardsSeen seen, bool withEsds,
              Listing& listing) {
  const std::string name = field::A(atom.name, 4);
  const RelationChains relations = RELPOS(crystal.symmetry, atom.site);
  // An atom that symmetry fixes in all three coordinates may go without an esd card.
  const bool canMove = !(relations.isFixed(0) && relations.isFixed(1) && relations.isFixed(2));
  // This case must come first: an atom known from an esd card alone has had no factor noted, so
  // its default index might point at no label.
  if (!seen.position) {
    ERRMES(listing, Message::kError, Action::kCount,
           "A card with atomic positions for " + name + "not found");
  } else if (withEsds && !seen.esds && canMove) {
    ERRMES(listing, Message::kError, Action::kCount,
           "A card with esd'sof atomic positions for " + name + "not found");
  } else {
    listing.line(" " + field::I(atom.multiplicity, 4) + "  " + name + " " +
                 (withEsds ? valuesWithEsdsText(atom, relations) : valuesText(atom)) +
                 field::A(crystal.factors.labels[atom.factor], 4) + siteText(atom.site));
  }
}

/// An atom a little off a special position counts as several atoms almost on top of each other,
/// which no structure has: most often its coordinates were given to too few decimals.
void warnIfNearlyOnSite(const Crystal& crystal, const Atom& atom, Listing& listing) {
  constexpr double kClosestImage = 0.1;  // angstroms
  // The negated test also turns away a volume that is not a number. Without a cell, no distance in
  // angstroms can be had.
  if (!(crystal.cell.direct.volume > 0)) return;
  // Images within the site tolerance are not counted, so an atom properly on its site gives no
  // warning. On a threefold axis, (0.333, 0.667) has an image 0.001 away in y, about 0.01 A along
  // a 10 A edge, and is reported.
  const double distance =
      distanceToNearestImage(crystal.symmetry, crystal.cell.direct, atom.position());
  if (distance >= kClosestImage) return;
  ERRMES(listing, Message::kWarning, Action::kPrint,
         "atom " + field::A(atom.name, 4) + " is" + field::F(distance, 7, 4) +
             " A from its own image - if it is on a special position, give its coordinates"
             " in full");
}

}  // namespace

std::optional<int> IATOM(const std::vector<Atom>& atoms, std::string_view name) {
  // Blanks are taken off the name asked for but not off the stored ones, so a padded name from a
  // card field still matches.
  name = withoutTrailingBlanks(name);
  for (int i = 0; i < countOf(atoms); ++i) {
    if (atoms[i].name == name) return i;
  }
  return std::nullopt;
}

void ATOPOS(Crystal& crystal, const CardSection& cards, Listing& listing) {
  crystal.atoms.clear();
  // Cleared along with the atoms, since their factor indices refer to these labels, which
  // storeValues collects afresh.
  crystal.factors = {};
  if (cards.group('A').empty()) {
    MESS(listing, 1, "No atomic positions have been read from Crystal Data File");
    return;
  }
  const std::vector<CardsSeen> seen = readAtoms(crystal, cards.group('A'), listing);
  // A single esd card switches the whole table to the wide layout and makes esds required of every
  // atom that can move, so this must be known before the first line is printed.
  bool withEsds = false;
  for (const CardsSeen& atom : seen) withEsds = withEsds || atom.esds;

  MESS(listing, 1, "Atoms in the unit cell are");
  MESS(listing, 0,
       withEsds
           ? " Mult Name      X                Y                Z               ITF"
             "             Site      Scat Fac Sub-Group"
           : " Mult Name       X         Y         Z        ITF      Site  Scat Fac Sub-Group");
  // Atoms without a position are left out in a separate list; erasing them inside the loop would
  // shift the indices that pair atoms with `seen`.
  std::vector<Atom> placed;
  for (int i = 0; i < countOf(seen); ++i) {
    listAtom(crystal, crystal.atoms[i], seen[i], withEsds, listing);
    if (seen[i].position) placed.push_back(crystal.atoms[i]);
  }
  // A loop of its own, so that these warnings follow the table instead of breaking it up.
  for (const Atom& atom : placed) warnIfNearlyOnSite(crystal, atom, listing);
  crystal.atoms = std::move(placed);
}

}  // namespace talvex
