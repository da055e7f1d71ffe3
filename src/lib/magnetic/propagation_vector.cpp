/*
 * Works out how the symmetry acts on a propagation vector k and keeps k consistent with that in
 * refinement. PROPAG::read passes k from its card to PROPER, which sends it through the operators
 * to build the star and the arms. PROPAG::relate turns the operators that keep k into relations
 * among its components. PROPAG::shift changes only a component, so the flags, star and arms stay
 * as PROPER left them.
 */
#include "lib/magnetic/propagation_vector.h"

#include <cmath>

#include "lib/cards/card_writer.h"
#include "lib/cards/lists.h"
#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

constexpr double kWholeTolerance = 1e-5;

/// The arm that `image` lies on; a new one is added to the star.
Arm placeInStar(const SymmetryOperators& group, std::vector<Vec3>& star, const Vec3& image) {
  // The plus sign is tried first, so an image equivalent to both an arm and its negative is not
  // marked as reversed.
  if (const std::optional<int> arm = EQRLV(group, star, image)) return {*arm, false};
  if (const std::optional<int> arm = EQRLV(group, star, -image)) return {*arm, true};
  star.push_back(image);
  return {countOf(star) - 1, false};
}

/// Just at the tolerance from a special value, two operators can keep k while their product fails.
bool keepersFormGroup(const SymmetryOperators& group, const PropagationVectors& propagation) {
  const std::vector<Arm>& arms = propagation.arms;
  for (int a = 0; a < group.keptCount(); ++a) {
    for (int b = 0; b < group.keptCount(); ++b) {
      if (!propagation.keptBy(a) || !propagation.keptBy(b)) continue;
      const Arm& both = arms[group.product[a][b]];
      // Reversals combine like signs: the product of two operators that both reverse k must not
      // reverse it.
      if (both.index != 0 || both.reversed != (arms[a].reversed != arms[b].reversed)) return false;
    }
  }
  return true;
}

void listStar(const PropagationVectors& propagation, Listing& listing) {
  // The identity's place shows the number of arms.
  std::string line = " Group of K :";
  line += field::I(countOf(propagation.star) * (propagation.minusSeparate ? -1 : 1), 4);
  for (int op = 1; op < countOf(propagation.arms); ++op) {
    const Arm& arm = propagation.arms[op];
    line += field::I((arm.index + 1) * (arm.reversed ? -1 : 1), 4);
  }
  listing.line(line);
  std::string heading = " Vectors in the star: ";
  for (const Vec3& arm : propagation.star) {
    listing.line(heading + field::eachF(arm, 10, 4));
    heading = field::X(22);
  }
}

}  // namespace

std::optional<int> EQRLV(const SymmetryOperators& group, const std::vector<Vec3>& list,
                         const Vec3& v) {
  for (int i = 0; i < countOf(list); ++i) {
    // LATABS is true for a vector absent from the reciprocal lattice, so false means that v and
    // list[i] are equivalent.
    if (!LATABS(group, v - list[i])) return i;
  }
  return std::nullopt;
}

PropagationVectors PROPER(const SymmetryOperators& group, const Vec3& k, Listing& listing) {
  PropagationVectors propagation;
  for (int i = 0; i < 3; ++i) {
    propagation.components[i].value = static_cast<Real>(k[i]);
    if (!isWhole(k[i], kWholeTolerance)) propagation.isIntegral = false;
  }
  propagation.isZero = std::abs(k[0]) + std::abs(k[1]) + std::abs(k[2]) < kWholeTolerance;

  // Read back after the conversion to Real, so that the star is built from the same value that k()
  // gives later.
  const Vec3 stored = propagation.k();
  // k and -k are equivalent when 2k is a lattice vector: k = (1/2, 0, 0) gives (1, 0, 0), which is
  // present in a primitive lattice but absent in a C-centred one.
  propagation.minusSeparate = LATABS(group, 2 * stored);
  // k must come first, since keptBy() takes arm 0 to be k.
  propagation.star = {stored};
  for (int op = 0; op < group.keptCount(); ++op) {
    propagation.arms.push_back(
        placeInStar(group, propagation.star, ROTSYM::reflection(group, op, stored)));
  }
  listStar(propagation, listing);
  if (!keepersFormGroup(group, propagation)) {
    stopRun("propagation vector is almost a special one - give it exactly, such as 1/3");
  }
  return propagation;
}

PropagationVectors PROPERS(const SymmetryOperators& group, const Vec3& k, std::vector<Vec3>& star,
                           Listing& listing) {
  PropagationVectors propagation = PROPER(group, k, listing);
  star = propagation.star;
  return propagation;
}

std::optional<PropagationVectors> PROPAG::read(const CardSection& cards,
                                               const SymmetryOperators& group, Listing& listing) {
  const std::vector<Card> found = FINDCD(cards, 'Q', "PROP");
  if (found.empty()) return std::nullopt;
  CardReader reader = found.front().from(3);
  reader.RDWORD();
  const NumberList numbers = reader.RDNUMS(3, listing);
  const std::vector<double>& k = numbers.values;
  // A faulty card counts as an error but does not return nullopt, which means that there was no
  // card.
  if (!numbers.ok() || k.size() != 3) {
    ERRMES(listing, Message::kError, Action::kCount, "reading propagation vector");
  }
  return PROPER(group, {PUTPAR(k, 0, 0), PUTPAR(k, 1, 0), PUTPAR(k, 2, 0)}, listing);
}

void PROPAG::relate(const PropagationVectors& propagation, const SymmetryOperators& group,
                    int phase, FixAndConstraintLists& requests) {
  RelationChains chains(3);
  // With k = (1/2, 0, 0) in a primitive lattice, a shift would split satellites G + k and G - k
  // that coincide, so all three components are fixed.
  if (propagation.isIntegral || !propagation.minusSeparate) {
    for (int i = 0; i < 3; ++i) FIXPAR(chains, i);
  }
  for (int op = 1; op < group.keptCount(); ++op) {
    // Indices are row vectors, hence the transpose.
    if (propagation.keptBy(op)) RELSM3(chains, TRANSQ(propagation.rotationKeepingK(group, op)));
  }
  requests.FIXREL(chains, {family::kPhase, 1, family::kFirstPropagation, phase, 1},
                  Origin::kSymmetry);
}

Vec3 PROPAG::shift(PropagationVectors& propagation, ShiftControl& shift) {
  // Taken before ADJUST changes the component, so that the result is the change in the stored
  // values.
  const Vec3 before = propagation.k();
  ADJUST(propagation.components[shift.code.species - family::kFirstPropagation], shift);
  return propagation.k() - before;
}

std::string PROPAG::newCard(const PropagationVectors& propagation, const Card& old) {
  if (old.firstWord() != "PROP") return old.trimmed();
  CardWriter card("Q PROP");
  for (const Refinable& component : propagation.components) card.fixed(component, 10, 4);
  return card.card();
}

}  // namespace talvex
