#include "lib/crystal/atom_cards.h"

#include <algorithm>

#include "lib/cards/card_writer.h"
#include "lib/crystal/atom_site.h"
#include "lib/crystal/crystal.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

/// Writes a refined value to within its esd, and any other as it was read.
void writeValue(CardWriter& card, const Refinable& parameter, double value) {
  card.fixed(value, 10, 5, parameter.refined() ? parameter.esd : 0);
}

void writeOccupancy(CardWriter& card, const Refinable& occupancy) {
  // An occupancy written as zero would be read back as 1.
  constexpr double kAsGoodAsEmpty = 1e-8;
  if (occupancy.value == 1) return;
  writeValue(card, occupancy, occupancy.value == 0 ? kAsGoodAsEmpty : occupancy.value);
}

std::string newAtomCard(const SymmetryOperators& group, const Atom& atom, const AtomCard& old) {
  // Directly after the card letter, the name SD would make this a card of esds.
  CardWriter card("A " + field::A(atom.name == "SD" ? " SD" : atom.name, 4));
  // An atom read back off its site would have another multiplicity.
  const Vec3 onSite = nearestOnSite(group, atom.site, atom.position());
  for (int i = 0; i < 3; ++i) {
    const Refinable& coordinate = atom.coordinates[i];
    writeValue(card, coordinate, coordinate.refined() ? onSite[i] : coordinate.value);
  }
  writeValue(card, atom.isotropicB, atom.isotropicB.value);
  card.text(" " + field::A(old.label, 4));
  writeOccupancy(card, atom.occupancy);
  return card.card();
}

std::string newEsdCard(const Atom& atom, const AtomCard& old) {
  CardWriter card("A SD " + field::A(atom.name, 4));
  for (const Refinable& coordinate : atom.coordinates) writeValue(card, coordinate, coordinate.esd);
  writeValue(card, atom.isotropicB, atom.isotropicB.esd);
  card.text(" " + field::A(old.label, 4));
  writeValue(card, atom.occupancy, atom.occupancy.esd);
  return card.card();
}

/// The terms are converted with the refined cell, since that is the one they will be read with.
std::string newTemperatureCard(const CellParameters& cell, const Atom& atom) {
  // The way to beta and back leaves noise in the last digits of a term that was not refined.
  constexpr double kLeastRelativeEsd = 1e-5;
  const AnisoTempFactor& set = *atom.anisotropic;
  double largest = 0;
  for (int i = 0; i < 6; ++i) {
    largest = std::max(largest, std::abs(CONATF(set, i, cell) * set.beta[i].value));
  }
  CardWriter card("T " + field::A(atom.name, 4));
  card.integer(set.type, 5);
  for (int i = 0; i < 6; ++i) {
    const double toUser = CONATF(set, i, cell);
    card.fixed(toUser * set.beta[i].value, 10, 5,
               std::max(toUser * set.beta[i].esd, kLeastRelativeEsd * largest));
  }
  return card.card();
}

}  // namespace

std::string AtomCard::factorLabel() const {
  if (!label.empty()) return label;
  const auto isLetter = [](char c) { return LETTER(c) != 0; };
  return {name.begin(), std::find_if_not(name.begin(), name.end(), isLetter)};
}

AtomCard INPUTA(const Card& card) {
  AtomCard read;
  read.givesEsds = card.text.compare(2, 3, "SD ") == 0;
  const int nameColumn = read.givesEsds ? 6 : 3;
  CardReader reader = card.from(nameColumn);
  if (const Item<std::string> name = reader.RDWORD(); name.ok()) {
    read.name = name.value;
  } else {
    read.faults.add(reader, nameColumn, " ", "as an atom label does not start with a letter");
  }
  for (double& x : read.position) x = read.faults.number(reader, "in coordinate", "on A card");
  read.isotropicB = read.faults.number(reader, "in isotropic t f", "on A card");

  const int labelColumn = reader.column();
  if (const Item<std::string> label = reader.RDWORD(); label.ok()) {
    read.label = label.value;
  } else {
    reader.moveTo(labelColumn);
  }
  read.occupancy = read.faults.number(reader, "in site occ factor", "on A card");
  if (read.occupancy == 0 && !read.givesEsds) read.occupancy = 1;
  return read;
}

TemperatureCard INPUTT(const Card& card) {
  TemperatureCard read;
  CardReader reader = card.from(3);
  read.name = reader.token().value;
  const int typeColumn = reader.column();
  const Item<int> type = reader.RDINTG();
  if (type.faulty()) read.faults.add(reader, typeColumn, " ", "read for atf type");
  read.type = type.value;
  for (double& value : read.values) value = read.faults.number(reader, " ", "read for atf coeff");
  return read;
}

std::string F2NEW(const Crystal& crystal, const Card& old) {
  if (old.letter() == 'A') {
    const AtomCard read = INPUTA(old);
    if (const std::optional<int> index = IATOM(crystal.atoms, read.name)) {
      const Atom& atom = crystal.atoms[*index];
      return read.givesEsds ? newEsdCard(atom, read) : newAtomCard(crystal.symmetry, atom, read);
    }
  } else if (old.letter() == 'T') {
    const std::optional<int> index = IATOM(crystal.atoms, INPUTT(old).name);
    if (index && crystal.atoms[*index].anisotropic) {
      return newTemperatureCard(crystal.cell, crystal.atoms[*index]);
    }
  }
  return old.trimmed();
}

}  // namespace talvex
