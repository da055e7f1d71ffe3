/*
 * Builds up the lists of atoms, bonds, angles and torsions that geometric constraints refer to by
 * index. Each request first looks for an item already listed and appends a new one only when none
 * fits. Angles rest on triangles of bonds and torsions on two such triangles, so a request for
 * either can append further bonds, named from their numbers, to close the figure. An input error
 * is counted on the listing and gives an empty result, but bonds appended on the way to it stay in
 * the list.
 */
#include "lib/lsq/constraint_lists.h"

#include <algorithm>

#include "lib/io/fields.h"

namespace talvex {
namespace {

constexpr int kMaxConstraintAtoms = 500;
constexpr int kMaxBonds = 500;
constexpr int kMaxAngles = 100;
constexpr int kMaxTorsions = 100;

template <class Item, class Test>
std::optional<int> indexWhere(const std::vector<Item>& items, Test test) {
  const auto found = std::ranges::find_if(items, test);
  if (found == items.end()) return std::nullopt;
  return static_cast<int>(found - items.begin());
}

}  // namespace

// Looks at the crystal's own atoms as well as the constraint atoms, so a name is taken even if no
// constraint has used that atom yet.
bool ConstraintListBuilder::isAtomName(const std::string& name) const {
  return indexOfName(lists_.atoms, name) || IATOM(crystal_.atoms, name);
}

/// An item may be met again under its own name or under none.
bool ConstraintListBuilder::keepsItsName(const std::string& name, const std::string& oldName,
                                         const std::string& kind) {
  // The item keeps the name it was first listed under; a different name given later is an error
  // and not an alias.
  if (name.empty() || name == oldName) return true;
  listing_.countedError("\n ERROR ** " + field::A(name, 4) + " and " + field::A(oldName, 4) +
                        " refer to same " + kind);
  return false;
}

// `end` must be one of the bond's two ends: any other value gives the first end without complaint.
int ConstraintListBuilder::otherEnd(int bond, int end) const {
  const std::array<int, 2>& ends = lists_.bonds[bond].ends;
  return ends[0] == end ? ends[1] : ends[0];
}

std::optional<int> ConstraintListBuilder::ADDATM(const std::string& name, const AtomImage& image) {
  std::vector<ConstraintAtom>& atoms = lists_.atoms;
  // Without a name, the image itself is the key, so asking again for the same image gives the same
  // index.
  if (name.empty()) {
    const auto same = [&](const ConstraintAtom& atom) { return atom.image.sameAs(image); };
    if (const std::optional<int> known = indexWhere(atoms, same)) return known;
  } else if (const std::optional<int> namesake = IATOM(crystal_.atoms, name);
             namesake && !image.sameAs({*namesake, {}, 0, {}})) {
    // A name from the crystal's atom list may stand only for that atom with the rest of its image
    // at the default values. When it does, control passes on to the search by name below.
    ERRCH2(listing_, name, Action::kCount, "L ATOM card name", "same as one on A card");
    return std::nullopt;
  } else if (const std::optional<int> known = indexOfName(atoms, name)) {
    constexpr double kRounding = 1e-6;
    // Positions are compared here and not operations, so a repeated name is accepted when two
    // different routes lead to the same point.
    if (GMSAME(XTRANS(crystal_, atoms[*known].image), XTRANS(crystal_, image), kRounding)) {
      return known;
    }
    ERRCH2(listing_, name, Action::kCount, "Name", "occurs on 2 L ATOM cards");
    return std::nullopt;
  }

  // Taken before the append, so it is the index the new atom will have; a made-up name uses the
  // number one higher.
  const int index = countOf(atoms);
  if (!ERRCHK::roomForAnother(listing_, index, kMaxConstraintAtoms, Action::kCount,
                              "names on L ATOM cards")) {
    return std::nullopt;
  }
  atoms.push_back({name.empty() ? MAKNAM("SK0", index + 1) : name, image});
  return index;
}

std::optional<int> ConstraintListBuilder::ADDBON(const std::string& name, int end1, int end2) {
  // With the ends in order, a bond asked for as 7-3 is stored and found as {3, 7}, and cannot be
  // listed twice.
  if (end1 > end2) FLIP(end1, end2);
  const std::array ends{end1, end2};
  std::vector<ConstraintBond>& bonds = lists_.bonds;
  const auto same = [&](const ConstraintBond& bond) { return bond.ends == ends; };
  if (const std::optional<int> known = indexWhere(bonds, same)) {
    return keepsItsName(name, bonds[*known].name, "bond") ? known : std::nullopt;
  }

  const int index = countOf(bonds);
  if (!ERRCHK::roomForAnother(listing_, index, kMaxBonds, Action::kCount,
                              "bonds for geometric constraints")) {
    return std::nullopt;
  }
  if (isAtomName(name)) {
    ERRCH2(listing_, name, Action::kCount, "Bond name", "is also an atom name");
    return std::nullopt;
  }
  bonds.push_back({name.empty() ? MAKNAM("Bnd", index + 1) : name, ends});
  return index;
}

// The lower bond index goes first, whichever way round the caller gave them. ADDANG relies on this
// to recognise an angle by comparing its sides.
std::optional<BondTriangle> ConstraintListBuilder::BONTRI(int bond1, int bond2) {
  if (bond1 > bond2) FLIP(bond1, bond2);
  // These must be copies: `shared` points into `first` and is still read after ADDBON, which may
  // move the bond list by appending to it.
  const ConstraintBond first = lists_.bonds[bond1];
  const ConstraintBond second = lists_.bonds[bond2];
  // Its closing side would join an atom to itself.
  if (bond1 == bond2) {
    listing_.countedError("\n  ERROR ** bonds " + field::A(first.name, 4) + " and " +
                          field::A(second.name, 4) + " are one bond, which makes no triangle");
    return std::nullopt;
  }
  // Two different bonds have at most one common atom, as a pair of ends is listed only once.
  const auto shared = std::ranges::find_first_of(first.ends, second.ends);
  if (shared == first.ends.end()) {
    listing_.countedError("\n  ERROR ** bonds " + field::A(first.name, 4) + " and " +
                          field::A(second.name, 4) + " have no common atom");
    return std::nullopt;
  }
  // Bonds {1, 2} and {2, 3} share atom 2, so the closing side is {1, 3}. It may be a bond that is
  // already listed.
  const std::optional<int> closing = ADDBON("", otherEnd(bond1, *shared), otherEnd(bond2, *shared));
  if (!closing) return std::nullopt;
  return BondTriangle{*closing, bond1, bond2, *shared};
}

std::optional<int> ConstraintListBuilder::ADDANG(const std::string& name,
                                                 const BondTriangle& triangle) {
  std::vector<ConstraintAngle>& angles = lists_.angles;
  const auto same = [&](const ConstraintAngle& angle) { return angle.bonds == triangle.sides(); };
  if (const std::optional<int> known = indexWhere(angles, same)) {
    return keepsItsName(name, angles[*known].name, "angle") ? known : std::nullopt;
  }

  const int index = countOf(angles);
  if (!ERRCHK::roomForAnother(listing_, index, kMaxAngles, Action::kCount,
                              "angles for geometric constraints")) {
    return std::nullopt;
  }
  // Names must differ between kinds of item, so an angle is checked against atoms and bonds, and a
  // torsion against angles as well.
  if (isAtomName(name) || indexOfName(lists_.bonds, name)) {
    ERRCH2(listing_, name, Action::kCount, "Angle name", "also used elsewhere");
    return std::nullopt;
  }
  angles.push_back({name.empty() ? MAKNAM("Ang", index + 1) : name, triangle.sides()});
  return index;
}

std::optional<ConstraintAngle> ConstraintListBuilder::ADDTOR(const std::string& name, int outer1,
                                                             int axis, int outer2) {
  // For outer bonds 1-2 and 3-4 about axis 2-3, the shared atoms are 2 and 3, and the closing
  // sides are 1-3 and 2-4. The span added below is 1-4, which completes the six distances that the
  // torsion is calculated from.
  const std::optional<BondTriangle> near = BONTRI(outer1, axis);
  const std::optional<BondTriangle> far = BONTRI(outer2, axis);
  if (!near || !far) return std::nullopt;
  // Bonds 1-2 and 2-4 on axis 2-3 both meet it at atom 2, so there is no chain of four atoms to
  // twist.
  if (near->sharedAtom == far->sharedAtom) {
    ERRCH2(listing_, lists_.bonds[axis].name, Action::kCount,
           "a torsion needs one of its outer bonds at each end of its axis", "");
    return std::nullopt;
  }
  const std::optional<int> span =
      ADDBON("", otherEnd(outer1, near->sharedAtom), otherEnd(outer2, far->sharedAtom));
  if (!span) return std::nullopt;
  ConstraintAngle torsion{name, {outer1, axis, outer2, *span, near->closing, far->closing}};

  std::vector<ConstraintAngle>& torsions = lists_.torsions;
  // A torsion is the same read from either end, so 1-2-3-4 matches 4-3-2-1: the axis must agree,
  // but the outer bonds may be exchanged.
  const auto same = [&](const ConstraintAngle& other) {
    return other.bonds[1] == axis &&
           std::minmax(other.bonds[0], other.bonds[2]) == std::minmax(outer1, outer2);
  };
  if (const std::optional<int> known = indexWhere(torsions, same)) {
    // Only the name comes from the listed torsion. The bonds returned keep the order of this
    // request, which may be the reverse of the listed one.
    torsion.name = torsions[*known].name;
    if (!keepsItsName(name, torsion.name, "torsion angle")) return std::nullopt;
    return torsion;
  }

  if (!ERRCHK::roomForAnother(listing_, countOf(torsions), kMaxTorsions, Action::kCount,
                              "torsion angles for geometric constraints")) {
    return std::nullopt;
  }
  if (isAtomName(name) || indexOfName(lists_.bonds, name) || indexOfName(lists_.angles, name)) {
    ERRCH2(listing_, name, Action::kCount, "Torsion angle name", "also used elsewhere");
    return std::nullopt;
  }
  if (name.empty()) torsion.name = ">" + field::I(countOf(torsions) + 1, 3);
  torsions.push_back(torsion);
  return torsion;
}

// A stem of one letter fills the whole word before the number goes in, so "C" and 7 give "CCC7".
std::string MAKNAM(std::string_view stem, int number) {
  std::string name =
      stem.size() == 1 ? std::string(kWordLength, stem.front()) : field::A(stem, kWordLength);
  const std::string digits = field::I(number, kWordLength);
  for (int i = 0; i < kWordLength; ++i) {
    // Blanks before the number are skipped, so the stem shows through wherever there is no digit.
    if (digits[i] != ' ') name[i] = digits[i];
  }
  return name;
}

}  // namespace talvex
