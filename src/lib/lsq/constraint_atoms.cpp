/*
 * Turns the atom part of an L ATOM card into an AtomImage, and an AtomImage into coordinates.
 * RDATOM finds the atom by name and looks ahead to see which of two layouts follows. Coordinates
 * go to XROOT, which searches for an image that fits them; operator, centring and translation are
 * checked and stored directly. Either way a failure counts an input error and gives nothing.
 * Operators and centrings count from 1 on the cards and from 0 in AtomImage.
 */
#include "lib/lsq/constraint_atoms.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"

namespace talvex {
namespace {

/// Up to three numbers; those left out are 0.
std::optional<Vec3> readVector(CardReader& reader, Listing& listing) {
  Vec3 vector;
  for (double& component : vector) {
    const Item<double> number = readConstraintNumber(reader, listing);
    if (number.faulty()) return std::nullopt;
    component = number.value;
  }
  return vector;
}

std::optional<AtomImage> readByCoordinates(const Crystal& crystal, int atom, CardReader& reader,
                                           Listing& listing) {
  const std::optional<Vec3> position = readVector(reader, listing);
  if (!position) return std::nullopt;
  const std::optional<AtomImage> image = XROOT(crystal, atom, *position);
  if (!image) {
    listing.countedError("\n ERROR ** " + field::A(crystal.atoms[atom].name, 4) +
                         " WILL NOT TRANSFORM INTO " + field::eachF(*position, 10, 4));
  }
  return image;
}

void reportNotPresent(const std::string& what, int number, int count, Listing& listing) {
  listing.countedError("\n ERROR ** " + what + " number" + field::I(number, 4) +
                       " requested but only" + field::I(count, 4) + " present");
}

/// Coordinates may begin with whole numbers, as in "0 0.5 0.5" or "0 0 0.25". They show by a
/// fraction where an operator or a centring would stand, or straight after a centring number of 0.
bool givesCoordinates(CardReader ahead) {
  // `ahead` is a copy, so looking ahead uses up nothing of the caller's card.
  if (ahead.RDINTG().faulty()) return true;
  const Item<int> centring = ahead.RDINTG();
  if (centring.faulty()) return true;
  const double next = ahead.RDREAL().value;
  // In "0 0 0.25" the centring is 0 and the next number has a fraction, so these are coordinates.
  // "2 1 0.5" has centring 1 and stays an operator with a translation; "0 0 0" is read as an
  // operator too.
  return centring.value == 0 && next != std::round(next);
}

std::optional<AtomImage> readByOperator(const SymmetryOperators& group, int atom,
                                        CardReader& reader, Listing& listing) {
  const int number = reader.RDINTG().value;
  if (std::abs(number) > group.keptCount()) {
    reportNotPresent("symmetry operator", number, group.keptCount(), listing);
    return std::nullopt;
  }
  if (number < 0 && !group.centric) {
    ERRMES(listing, Message::kError, Action::kCount, "-ve symmetry operator in non-centric group");
    return std::nullopt;
  }
  const Item<int> centring = reader.RDINTG();
  if (centring.value < 0 || centring.value > countOf(group.centring)) {
    reportNotPresent("lattice translation", centring.value, countOf(group.centring), listing);
    return std::nullopt;
  }
  const std::optional<Vec3> translation = readVector(reader, listing);
  if (!translation) return std::nullopt;
  // Operator -3 becomes index 2, inverted. A 0 means the same as 1, for operator and centring
  // alike.
  return AtomImage{atom,
                   {std::max(std::abs(number), 1) - 1, number < 0},
                   std::max(centring.value, 1) - 1,
                   *translation};
}

}  // namespace

Vec3 XTRANS(const Crystal& crystal, const AtomImage& image) {
  const SymmetryOperators& group = crystal.symmetry;
  const Vec3 moved = ROTSYM::position(group, image.op.index, crystal.atoms[image.atom].position()) +
                     group.operators[image.op.index].translation;
  // Inversion negates the operator's own translation along with the rotated point; the centring
  // and the cell shifts are added afterwards and keep their signs.
  return (image.op.inverted ? -moved : moved) + group.centring[image.centring] + image.translation;
}

std::optional<AtomImage> XROOT(const Crystal& crystal, int atom, const Vec3& position) {
  constexpr double kTolerance = 0.0001;
  constexpr int kFarthestCell = 2;
  const SymmetryOperators& group = crystal.symmetry;
  for (int op = 0; op < group.fullCount(); ++op) {
    for (int centring = 0; centring < countOf(group.centring); ++centring) {
      // Values of `op` from keptCount() on stand for the same operators inverted: with 4 kept, 5
      // is index 1, inverted.
      AtomImage image{atom, {op % group.keptCount(), op >= group.keptCount()}, centring, {}};
      // The translation is still zero here, so the gap is what whole cells have to make up.
      const Vec3 gap = position - XTRANS(crystal, image);
      for (int k = 0; k < 3; ++k) {
        // A gap of 0.99995 rounds to 1 and fits within the tolerance; a gap of 3 is held at 2 and
        // so cannot fit.
        image.translation[k] = std::clamp(rounded(gap[k]), -kFarthestCell, kFarthestCell);
      }
      if (GMSAME(gap, image.translation, kTolerance)) return image;
    }
  }
  return std::nullopt;
}

std::optional<AtomImage> RDATOM(const Crystal& crystal, CardReader& reader, Listing& listing) {
  const std::string name = reader.RDWORD().value;
  const std::optional<int> atom = IATOM(crystal.atoms, name);
  if (!atom) {
    ERRATM(listing, name, Action::kCount, "on L ATOM card", reader.text());
    return std::nullopt;
  }
  return givesCoordinates(reader) ? readByCoordinates(crystal, *atom, reader, listing)
                                  : readByOperator(crystal.symmetry, *atom, reader, listing);
}

Item<double> readConstraintNumber(CardReader& reader, Listing& listing) {
  // Copied before the read, so that the message can quote the very item that RDREAL could not
  // take.
  CardReader before = reader;
  const Item<double> number = reader.RDREAL();
  if (number.faulty()) {
    ERRCH2(listing, before.token(kCardWidth).value, Action::kCount, "cannot read", "as a number",
           reader.text());
  }
  return number;
}

}  // namespace talvex
