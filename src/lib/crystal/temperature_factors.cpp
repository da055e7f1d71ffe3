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

/// The factor of an image of the atom has R beta R' for beta, so on a special position beta must be
/// left as it is by the operators of the site (the inversion leaves every such tensor as it is).
/// Else the sum over the images is that of another, averaged, ellipsoid.
void warnUnlessSiteSymmetric(const SymmetryOperators& group, const Atom& atom, Listing& listing) {
  constexpr double kTolerance = 0.01;  // of the largest diagonal term, for rounded values
  QuadraticProducts terms;
  for (int i = 0; i < 6; ++i) terms[i] = atom.anisotropic->beta[i].value;
  const Mat3 beta = metricTensor(terms);
  const double largest = std::max({std::abs(terms[0]), std::abs(terms[1]), std::abs(terms[2])});
  for (const SignedOperator& generator : atom.site.generators) {
    const Mat3& rotation = group.operators[generator.index].rotation;
    if (GMSAME(rotation * beta * TRANSQ(rotation), beta, kTolerance * largest)) continue;
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "the T card of atom " + field::A(atom.name, 4) +
               " does not have the symmetry of its site - the images average it");
    return;
  }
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
    warnUnlessSiteSymmetric(crystal.symmetry, atom, listing);
  }
}

}  // namespace talvex
