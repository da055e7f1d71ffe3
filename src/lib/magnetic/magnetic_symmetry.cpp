#include "lib/magnetic/magnetic_symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "lib/io/fields.h"
#include "lib/magnetic/moment_images.h"

namespace talvex {
namespace {

using Operators = std::vector<MagneticOperator>;

constexpr int kMostGenerators = 2;
constexpr double kTolerance = 0.001;

/// The operator just as the space group holds it, leaving the moments alone.
MagneticOperator plainOperator(const SymmetryOperators& group, SignedOperator op) {
  const double sense = op.inverted ? -1 : 1;
  MagneticOperator plain;
  plain.op = op;
  plain.rotation = sense * group.operators[op.index].rotation;
  plain.translation = sense * group.operators[op.index].translation;
  return plain;
}

/// Operator `a` after operator `b`. It belongs to the coset of `b`.
MagneticOperator MTPROD(const SymmetryOperators& group, const MagneticOperator& a,
                        const MagneticOperator& b) {
  return {productOf(group, a.op, b.op),
          a.rotation * b.rotation,
          a.rotation * b.translation + a.translation,
          a.spin * b.spin,
          a.timeReversal * b.timeReversal,
          a.negatesPhase != b.negatesPhase,
          a.negatesMinorAxis != b.negatesMinorAxis,
          b.coset};
}

/// The group of some generators: the powers of the first, then the products with the second. An
/// operator keeps the first product that reaches it, which matters if the signs are contradictory.
Operators MAKGRP(const SymmetryOperators& group, const Operators& generators) {
  Operators members(1);
  const auto add = [&](const MagneticOperator& next) {
    const auto same = [&](const MagneticOperator& m) { return m.op.index == next.op.index; };
    if (std::ranges::any_of(members, same)) return false;
    members.push_back(next);
    return true;
  };
  if (generators.empty()) return members;
  while (add(MTPROD(group, members.back(), generators[0]))) continue;

  const int powers = countOf(members);
  for (bool grew = generators.size() > 1 && add(generators[1]); std::exchange(grew, false);) {
    for (int a = 1; a < countOf(members); ++a) {
      for (int b = std::max(a, powers); b < countOf(members); ++b) {
        grew |= add(MTPROD(group, members[a], members[b]));
        grew |= add(MTPROD(group, members[b], members[a]));
      }
    }
  }
  return members;
}

/// For each operator, the first operator of its coset. It is marked as inverted when the member of
/// the magnetic group that leads from there is.
std::vector<SignedOperator> FACTGP(const SymmetryOperators& group, const Operators& members) {
  std::vector<SignedOperator> cosets(group.keptCount());
  std::vector<bool> placed(group.keptCount());
  for (int first = 0; first < group.keptCount(); ++first) {
    if (placed[first]) continue;
    for (const MagneticOperator& member : members) {
      const int op = group.product[member.op.index][first];
      cosets[op] = {first, member.op.inverted};
      placed[op] = true;
    }
  }
  return cosets;
}

/// Lists an entry for each operator, twelve to a line.
void listByOperator(Listing& listing, std::string line, int indent,
                    const std::vector<int>& entries) {
  for (int op = 0; op < countOf(entries); ++op) {
    if (op > 0 && op % 12 == 0) listing.line(std::exchange(line, field::X(indent)));
    line += field::I(op + 1, 3) + " =" + field::I(entries[op], 3);
  }
  listing.line(line);
}

void listRotation(Listing& listing, std::string heading, int indent, const Mat3& rotation) {
  for (const Vec3& row : rotation) {
    listing.line(std::exchange(heading, field::X(indent)) + field::eachF(row, 6, 2));
  }
}

/// Builds the symmetry of a structure that is not a ferromagnet.
class SymmetryBuilder {
 public:
  SymmetryBuilder(const GivenSymmetry& given, const SymmetryOperators& group,
                  const CellParameters& cell, const PropagationVectors& propagation,
                  Listing& listing)
      : given_(given), group_(group), cell_(cell), propagation_(propagation), listing_(listing) {}

  MagneticSymmetry build(bool modulated) {
    if (group_.centric) centre_ = inversion();
    members_ = MAKGRP(group_, generators());
    if (modulated && !centreInGroup() && generatesCentre()) {
      ERRMES(listing_, Message::kError, Action::kCount,
             "the operators on the Q MSYM cards generate the centre of symmetry - give it a sign");
    }
    const bool exact = isExactGroup(withCentricImages(members_));
    if (!exact) reportSquaresAgainstK();
    if (!exact && propagation_.minusSeparate) useStoredTranslations();
    listSigns();
    const std::vector<SignedOperator> cosets = FACTGP(group_, members_);
    listCosets(cosets);
    return {everyOperator(cosets), domains(cosets, exact)};
  }

 private:
  bool centreInGroup() const { return group_.centric && given_[0].sign; }

  /// The inversion as it acts on moments. Within the magnetic group it negates the phase of a
  /// modulation. It leaves the minor axis alone: no helix is the same as its inverse.
  MagneticOperator inversion() {
    MagneticOperator centre = plainOperator(group_, {0, true});
    if (centreInGroup()) {
      centre.timeReversal = *given_[0].sign;
      centre.spin = centre.timeReversal * Mat3::identity();
      centre.negatesPhase = propagation_.minusSeparate;
      return centre;
    }
    MESS(listing_, 1, "No centre of symmetry in the magnetic group");
    if (given_[0].spinRotation) {
      centre.spin = *given_[0].spinRotation;
      listRotation(listing_, " Spin rotation for centro-symmetrically related atoms is: ", 58,
                   centre.spin);
    } else {
      ERRMES(listing_, Message::kError, Action::kCount,
             "No spin rotation given for centrosymmetrically related atoms");
    }
    return centre;
  }

  /// A moment is an axial vector, which the inversion part of an operator does not turn.
  Mat3 axialRotation(int op) const {
    return ROTOSM(cell_, group_, {op, group_.operators[op].improper});
  }

  Operators generators() const {
    Operators found;
    for (int op = 1; op < group_.keptCount() && countOf(found) < kMostGenerators; ++op) {
      if (!given_[op].sign) continue;
      MagneticOperator& next = found.emplace_back(plainOperator(group_, {op, given_[op].inverted}));
      next.timeReversal = *given_[op].sign;
      next.spin = next.timeReversal * axialRotation(op);
      const bool rotationReversesK = propagation_.arms[op].reversed;
      next.negatesPhase = propagation_.minusSeparate && rotationReversesK != next.op.inverted;
      next.negatesMinorAxis = centreInGroup() ? rotationReversesK : next.negatesPhase;
    }
    return found;
  }

  /// Then the cosets are not what their sublattices would need.
  bool generatesCentre() const {
    for (const MagneticOperator& a : members_) {
      for (const MagneticOperator& b : members_) {
        const SignedOperator product = productOf(group_, a.op, b.op);
        if (std::ranges::count(members_, product, &MagneticOperator::op) == 0) return true;
      }
    }
    const auto isGivenOtherwise = [&](const MagneticOperator& member) {
      const GivenOperator& given = given_[member.op.index];
      return given.sign && given.inverted != member.op.inverted;
    };
    return std::ranges::any_of(members_, isGivenOtherwise);
  }

  Operators withCentricImages(Operators operators) const {
    if (!centreInGroup()) return operators;
    for (int i = 0, count = countOf(operators); i < count; ++i) {
      operators.push_back(MTPROD(group_, centre_, operators[i]));
    }
    return operators;
  }

  /// The factor on a moment that is moved by a lattice translation, if that is just +1 or -1.
  std::optional<int> signOfTranslation(const Vec3& translation) const {
    const double angle = kTwoPi * SCALPR(propagation_.k(), translation);
    if (!(std::abs(std::sin(angle)) < kTolerance)) return std::nullopt;
    return std::cos(angle) < 0 ? -1 : 1;
  }

  /// Does every product do to the moments just what the member for it does? Only then is the group
  /// a true symmetry of the structure. A screw axis along an incommensurate k never is.
  bool isExactGroup(const Operators& members) const {
    for (const MagneticOperator& a : members) {
      for (const MagneticOperator& b : members) {
        const MagneticOperator product = MTPROD(group_, a, b);
        const auto member = std::ranges::find(members, product.op, &MagneticOperator::op);
        if (member == members.end()) return false;
        const std::optional<int> sign =
            signOfTranslation(product.translation - member->translation);
        if (!sign || !GMSAME(*sign * product.spin, member->spin, kTolerance)) return false;
      }
    }
    return true;
  }

  /// A member applied twice may come to a lattice translation whose phase under k is -1, as a
  /// screw axis does along a k of one half. The moments would then have to be turned round by a
  /// sign whose square is -1, so no choice of signs makes the group a symmetry of the structure.
  void reportSquaresAgainstK() const {
    for (const MagneticOperator& member : members_) {
      const MagneticOperator square = MTPROD(group_, member, member);
      const auto same = std::ranges::find(members_, square.op, &MagneticOperator::op);
      if (same == members_.end()) continue;
      const Vec3 translation = square.translation - same->translation;
      const std::optional<int> sign = signOfTranslation(translation);
      if (!sign || !GMSAME(-*sign * square.spin, same->spin, kTolerance)) continue;
      ERRMES(listing_, Message::kWarning, Action::kPrint,
             "operator " + std::to_string(member.op.number()) +
                 " of the magnetic group, applied twice, moves an atom by the lattice translation" +
                 field::eachF(translation, 5, 1) +
                 ", whose phase under this k is -1: no sign of it can hold for this k. Leave it "
                 "off the Q MSYM cards; with it, the intensities are the mean over the domains");
    }
  }

  /// Without a true group the products have no say in which cell an image has the atom's phase. It
  /// is then the cell that the listed operator leads to.
  void useStoredTranslations() {
    for (MagneticOperator& member : members_) {
      member.translation = plainOperator(group_, member.op).translation;
    }
  }

  void listSigns() {
    std::vector<int> signs(group_.keptCount());
    for (const MagneticOperator& member : members_) {
      const Vec3 extra = member.translation - plainOperator(group_, member.op).translation;
      signs[member.op.index] = member.timeReversal * signOfTranslation(extra).value_or(1);
    }
    listByOperator(listing_, " Magnetic symmetry operators: ", 31, signs);
    if (group_.centric) {
      listing_.line(field::X(31) +
                    " Centre of symmetry =" + field::I(given_[0].sign.value_or(0), 3));
    }
  }

  void listCosets(const std::vector<SignedOperator>& cosets) {
    std::vector<int> entries;
    for (const SignedOperator& coset : cosets) entries.push_back(coset.number());
    entries[0] = group_.keptCount() / countOf(members_) * (given_[0].sign ? -1 : 1);
    listByOperator(listing_, " Magnetic symmetry table : ", 28, entries);
  }

  /// The first operator of a coset, with the spin rotation that the user must give for it.
  MagneticOperator representative(int op) {
    MagneticOperator first = plainOperator(group_, {op, false});
    first.coset = first.op;
    if (op == 0) return first;
    if (!propagation_.keptBy(op)) {
      first.spin = axialRotation(op);
    } else if (given_[op].spinRotation) {
      first.spin = *given_[op].spinRotation;
      listRotation(
          listing_,
          " Non-symmetric spin rotation for element number" + field::I(op + 1, 3) + " is:  ", 56,
          first.spin);
    } else {
      ERRIN2(listing_, op + 1, Action::kCount,
             "Missing non-symmetric spin rotation for element number", "");
    }
    return first;
  }

  Operators everyOperator(const std::vector<SignedOperator>& cosets) {
    Operators firsts;
    for (int op = 0; op < group_.keptCount(); ++op) {
      if (cosets[op].index == op) firsts.push_back(representative(op));
    }
    if (group_.centric && !centreInGroup()) {
      for (int i = 0, count = countOf(firsts); i < count; ++i) {
        MagneticOperator image = MTPROD(group_, centre_, firsts[i]);
        image.coset = image.op;
        firsts.push_back(image);
      }
    }
    Operators operators;
    for (const MagneticOperator& first : firsts) {
      for (const MagneticOperator& member : members_) {
        const MagneticOperator product = MTPROD(group_, member, first);
        if (propagation_.keptBy(product.op.index)) operators.push_back(product);
      }
    }
    return withCentricImages(operators);
  }

  /// Under a true symmetry all the operators of a coset give the same intensity, and one will do.
  std::vector<int> domains(const std::vector<SignedOperator>& cosets, bool exact) const {
    std::vector<int> found;
    std::vector<bool> taken(group_.keptCount());
    for (int op = 0; op < group_.keptCount(); ++op) {
      if (!propagation_.keptBy(op) || (exact && taken[cosets[op].index])) continue;
      taken[cosets[op].index] = true;
      found.push_back(op);
    }
    return found;
  }

  const GivenSymmetry& given_;
  const SymmetryOperators& group_;
  const CellParameters& cell_;
  const PropagationVectors& propagation_;
  Listing& listing_;
  MagneticOperator centre_;
  Operators members_;  ///< of the magnetic group, one for each kept operator in it
};

/// Every atom of a site has the same moment, and the same wave along k carries it from cell to
/// cell. So every operator makes an image, whether it keeps k or not; only the domains must keep k.
/// FERA has the domains of FERO: a moment that no operator keeps scatters differently into the
/// equivalents of a reflection, and the mean over the domains is what the powder adds up from them,
/// even in a sample of one domain. One equivalent alone would depend on which the list holds.
MagneticSymmetry ferromagneticSymmetry(const SymmetryOperators& group,
                                       const PropagationVectors& propagation) {
  MagneticSymmetry symmetry;
  for (int op = 0; op < group.keptCount(); ++op) {
    symmetry.operators.push_back(plainOperator(group, {op, false}));
    if (group.centric) symmetry.operators.push_back(plainOperator(group, {op, true}));
    if (propagation.keptBy(op)) symmetry.domains.push_back(op);
  }
  return symmetry;
}

void reportIllegalOperator(Listing& listing, int number, std::string_view where) {
  ERRIN2(listing, number, Action::kCount, "Illegal operator number", where);
}

}  // namespace

void MAGSYMS(GivenSymmetry& given, const SymmetryOperators& group, int number, double value,
             Listing& listing) {
  const int lowest = group.centric ? -group.keptCount() : -1;
  if (number == 0 || number < lowest || number > group.keptCount()) {
    reportIllegalOperator(listing, number, " on Q MSYM card");
  } else if (std::abs(value) < 0.0001) {
    ERRIN2(listing, number, Action::kCount, "Zero value for magnetic symmetry operator", "");
  } else {
    given[std::abs(number) - 1] = {std::round(value) < 0 ? -1 : 1, number < 0, std::nullopt};
  }
}

void MAGSYMR(GivenSymmetry& given, int number, const Mat3& rotation, Listing& listing) {
  if (number == 0 || number < -1 || number > countOf(given)) {
    reportIllegalOperator(listing, number, " on Q NSYM card");
  } else if (number != 1) {  // the identity turns nothing
    given[std::abs(number) - 1] = {std::nullopt, false, rotation};
  }
}

MagneticSymmetry MAGSYM(MagneticType type, const GivenSymmetry& given,
                        const SymmetryOperators& group, const CellParameters& cell,
                        const PropagationVectors& propagation, Listing& listing) {
  if (LOGMAG(type).ferromagnetic) return ferromagneticSymmetry(group, propagation);
  return SymmetryBuilder(given, group, cell, propagation, listing).build(LOGMAG(type).modulated);
}

}  // namespace talvex
