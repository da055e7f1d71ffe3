/*
 * Turns the geometric constraints of a phase into weighted observations for the least squares.
 * Every bond is measured once; each constraint then takes its value and its slopes by bond length
 * from those measurements, and the slopes are carried on to the variables and then to the basic
 * variables that the matrix is built on. Angles are fitted in radians but read and listed in
 * degrees, so the unit changes on the way in and again on the way out. The sums are gathered even
 * when there is no matrix to fill.
 */
#include "lib/lsq/constraint_observations.h"

#include <cmath>

#include "lib/io/fields.h"

namespace talvex {
namespace {

using Type = GeometricConstraint::Type;

constexpr auto kGeometric = SlackConstraintCounts::Type::kGeometric;

/// The line of a constraint in the listing; `calculated` is in angstroms or degrees.
std::string listedLine(const GeometricConstraint& constraint, double calculated,
                       const GeometryConstraintLists& lists, std::span<const BondLength> bonds) {
  const auto length = [&](int i) { return bonds[constraint.bonds[i]].length; };
  // `i` is the place of the closing side, with the two bonds of the angle after it: 0 for the
  // first angle of an EQUA and 3 for the second.
  const auto angle = [&](int i) {
    return DEGREE(BONCOS(length(i), length(i + 1), length(i + 2)).angle);
  };
  const auto bond = [&](int i) { return field::A(lists.bonds[constraint.bonds[i]].name, 4); };
  const auto atom = [&](int end) {
    return field::A(lists.atoms[lists.bonds[constraint.bonds[0]].ends[end]].name, 4);
  };
  const auto names = [](const std::string& first, const std::string& second) {
    return field::X(6) + first + field::X(6) + second;
  };
  const std::string label = " " + field::A(constraint.name, 4);
  // In every type this is observed less calculated, even where the two columns before it show
  // something else. An EQUB with lengths 1.54 and 1.50 and an observed value of 0 shows those
  // lengths and then -0.04.
  const double difference = constraint.observed - calculated;
  const auto compared = [&](double first, double second) {
    const int decimals = constraint.isAngular() ? 2 : 4;
    return label + field::eachF(std::array{first, second}, 10, decimals) +
           field::F(difference, 10, decimals + 1) + field::G(constraint.esd, 12, 4);
  };

  switch (constraint.type) {
    case Type::kBOND:
      return compared(constraint.observed, calculated) + names(atom(0), atom(1));
    case Type::kANGL:
      return compared(constraint.observed, calculated) + names(bond(1), bond(2));
    case Type::kTORS:
      return compared(constraint.observed, calculated) + names(bond(0), bond(2));
    case Type::kEQUB:
      return compared(length(0), length(1)) + names(bond(0), bond(1));
    case Type::kEQUA:
      return compared(angle(0), angle(3)) + "  " + bond(1) + "^ " + bond(2) + "    " + bond(4) +
             "^ " + bond(5) + "  ";
    case Type::kLINE:
      // The closing side, length(0), is printed after the esd, under "Bond sum", to be compared
      // with the two bond lengths at the start of the line.
      return label + field::eachF(Vec3(length(1), length(2), difference), 10, 4) +
             field::F(constraint.esd, 10, 5) + field::G(length(0), 12, 4) + names(bond(1), bond(2));
  }
  return {};
}

}  // namespace

void GEOMLS::add(const GeometryConstraintLists& lists, const Crystal& crystal, bool listed,
                 NormalMatrix* matrix, SlackConstraintCounts& slack) {
  if (lists.constraints.empty()) return;
  if (listed) listing_.line("\n\n  Slack Constraints:");
  // The crystal does not change during this pass, so constraints that share a bond can share its
  // measurement. `calculatedValue` and the derivatives below both index this list by bond number.
  const std::vector<BondLength> bonds = measureBonds(crystal, lists, Action::kStop, listing_);
  // Clears the count and sums of the last pass, as the loop only adds to them.
  slack.of(kGeometric) = {.weightFactor = options_.weightFactor};
  std::optional<Type> headed;

  for (const GeometricConstraint& constraint : lists.constraints) {
    const std::optional<ConstraintValue> calculated = calculatedValue(constraint, bonds);
    if (!calculated) {
      ERRMES(listing_, Message::kWarning, Action::kPrint,
             "torsion " + constraint.name +
                 " is left out of this cycle: three of its atoms lie in a straight line");
      // Leaves before the count, the sums and the matrix are touched, so a skipped torsion has no
      // effect on the fit.
      continue;
    }
    // An observed angle of 120 degrees becomes 2.0944 here, to match the radians of the calculated
    // value.
    const double unit = constraint.isAngular() ? kRadiansPerDegree : 1;
    const double difference = constraint.observed * unit - calculated->value;
    const double root = rootWeight(constraint);
    if (listed) {
      // The heading is repeated whenever the type changes from one listed constraint to the next,
      // so constraints of one type in a row share a heading.
      if (headed != constraint.type) listHeading(constraint.type);
      headed = constraint.type;
      listing_.line(listedLine(constraint, calculated->value / unit, lists, bonds));
    }
    ++slack.of(kGeometric).count;
    // The sums take the weight itself, while MATTOT below takes its square root.
    RFACS::add(slack, kGeometric, difference, square(root));
    if (matrix == nullptr) continue;

    // Both start at zero for each constraint, since the derivatives of its bonds are added up.
    // This is the chain rule: the slope by each length times the slope of that length by each
    // variable.
    std::vector<double> byVariable(variables_.variableCount());
    std::vector<double> byBasic(variables_.basicCount());
    for (int i = 0; i < countOf(constraint.bonds); ++i) {
      addBondDerivatives(crystal, bonds[constraint.bonds[i]], calculated->byLength[i], byVariable);
    }
    RELATE(variables_, byVariable, byBasic);
    matrix->MATTOT(byBasic, root, difference);
  }
  RFACS::print(slack, kGeometric, listing_);
}

/// Per angstrom or per radian.
double GEOMLS::rootWeight(const GeometricConstraint& constraint) const {
  if (options_.scheme == WeightingScheme::kUnit) return options_.weightFactor;
  // A weight per degree is turned into one per radian. With a factor of 1, an esd of 2 degrees
  // gives 57.296 / 2, or about 28.65. Unit weights, returned above, are not converted.
  const double factor = options_.weightFactor * (constraint.isAngular() ? kDegreesPerRadian : 1);
  if (options_.scheme == WeightingScheme::kAsRead)
    return factor * std::sqrt(double{constraint.esd});
  // Where TESTOV rules out the division the root weight is 0, so the constraint is still counted
  // and listed but has no pull on the fit.
  return TESTOV(1, constraint.esd) ? 0 : factor / constraint.esd;
}

void GEOMLS::listHeading(Type type) {
  const std::string bondPair = "    Bond1     Bond2 ";
  std::string values = "   Obs       Calc   ";
  std::string names = bondPair;
  if (type == Type::kBOND) names = "    Atom1     Atom2 ";
  // These types list two bond lengths in place of an observed and a calculated value, so the bond
  // titles stand over those columns.
  if (type == Type::kEQUB || type == Type::kLINE) values = bondPair;
  if (type == Type::kLINE) names = " Bond sum " + bondPair;
  if (type == Type::kEQUA) {
    values = "   Angle1     Angle2";
    names = " Ang1 bonds   Ang2 bonds";
  }
  const auto once = [this](const std::string& piece) {
    // Blanks of the same width take the place of a piece already printed, which keeps the other
    // titles over their columns.
    return headingListed_ ? field::X(countOf(piece)) : piece;
  };
  listing_.line(once("  No.") + values + once("    Diff      Esd     ") + names);
  headingListed_ = true;
}

}  // namespace talvex
