#include "lib/crystal/atom_cards.h"
#include "lib/crystal/crystal.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

AnisoTempFactor setFrom(const TemperatureCard& read, double isotropicB,
                        const CellParameters& cell) {
  const bool fromIsotropic = read.type == AnisoTempFactor::kFromIsotropic;
  AnisoTempFactor set;
  if (!fromIsotropic && read.type != AnisoTempFactor::kWithCosines) set.type = read.type;
  for (int i = 0; i < 6; ++i) {
    // B (sin(theta)/lambda)^2 is B/4 times the quadratic form of 1/d^2.
    const double beta = fromIsotropic ? isotropicB * cell.reciprocal.products[i] / 4
                                      : read.values[i] / CONATF(set, i, cell);
    set.beta[i].value = static_cast<Real>(beta);
  }
  return set;
}

}  // namespace

double ANITF(const Atom& atom, const Vec3& h) {
  if (!atom.anisotropic) return 1;
  const QuadraticProducts terms = CELDER(h);
  double exponent = 0;
  for (int i = 0; i < 6; ++i) exponent += atom.anisotropic->beta[i].value * terms[i];
  return std::exp(-exponent);
}

double CONATF(const AnisoTempFactor& set, int term, const CellParameters& cell) {
  switch (set.type) {
    case AnisoTempFactor::kUij:
      return 1 / (2 * square(kPi) * cell.reciprocal.sideProduct(term));
    case AnisoTempFactor::kDoubledCrossTerms:
      return term < kFirstAngle ? 1 : 2;
    case AnisoTempFactor::kBeta:
      return 1;
    default:
      return 4 / cell.reciprocal.sideProduct(term);
  }
}

void SETANI(Crystal& crystal, const CardSection& cards, Listing& listing) {
  const std::vector<Card>& group = cards.group('T');
  if (group.empty()) {
    MESS(listing, 1, "No anisotropic temperature factors given");
    return;
  }
  if (!ERRCHK::withinLimit(listing, countOf(group), kMaxAnisotropicAtoms, Action::kCount,
                           "anisotropic temperature factors")) {
    return;
  }
  MESS(listing, 1, "Anisotropic temperature factors:");
  MESS(listing, 0, "atom  type    11        22        33        23        13        12");

  const std::vector<Atom> asOnACards = crystal.atoms;
  for (const Card& card : group) {
    const TemperatureCard read = INPUTT(card);
    read.faults.report(card, Action::kCount, listing);
    const std::optional<int> index = IATOM(crystal.atoms, read.name);
    if (!index) {
      const bool isWord = card.from(3).RDWORD().ok();
      ERRATM(listing, read.name, Action::kCount, isWord ? "on T card" : "\"T\" card", card.text);
      return;
    }
    if (read.type == AnisoTempFactor::kWithCosines) {
      listing.line(" *** WARNING ** ATF type 1 redefined to exclude cosines - type 2 assumed");
    }
    Atom& atom = crystal.atoms[*index];
    atom.anisotropic = setFrom(read, asOnACards[*index].isotropicB.value, crystal.cell);
    if (read.type == AnisoTempFactor::kFromIsotropic) atom.isotropicB.value = 0;
    // A set taken from the isotropic B is listed as the card of type 2 that would give it.
    std::array<double, 6> listed = read.values;
    for (int i = 0; read.type == AnisoTempFactor::kFromIsotropic && i < 6; ++i) {
      listed[i] = CONATF(*atom.anisotropic, i, crystal.cell) * atom.anisotropic->beta[i].value;
    }
    listing.line(" " + field::A(atom.name, 4) + field::I(atom.anisotropic->type, 5) +
                 field::eachF(listed, 10, 4));
  }
}

}  // namespace talvex
