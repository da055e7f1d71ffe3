#include "lib/lsq/constraint_geometry.h"

#include <cmath>

namespace talvex {
namespace {

/// In angstroms. Atoms that are closer differ only by the rounding of their coordinates.
constexpr double kShortestBond = 0.001;
/// Below this an angle counts as straight and a torsion as flat.
constexpr double kSmallestSine = 1e-4;

/// The derivative of an angle with respect to its cosine.
double angleByCosine(double sine) { return sine < kSmallestSine ? 0 : -1 / sine; }

/// The torsion of atoms 1-2-3-4, from 0 to pi: distances alone cannot give its sign.
std::optional<ConstraintValue> torsion(double l12, double l23, double l34, double l14, double l13,
                                       double l24) {
  const TriangleAngle at2 = BONCOS(l13, l12, l23);
  const TriangleAngle at3 = BONCOS(l24, l23, l34);
  if (at2.sine < kSmallestSine || at3.sine < kSmallestSine) return std::nullopt;

  // `across` is the cosine of the angle between the vectors from 2 to 1 and from 3 to 4.
  const double outer = l12 * l34;
  const double across = (square(l13) - square(l14) + square(l24) - square(l23)) / (2 * outer);
  const double sines = at2.sine * at3.sine;
  double cosine = (at2.cosine * at3.cosine + across) / sines;
  const double sine = SINCOS(cosine, "GEOMLS");

  // The derivatives of the cosine, times `sines`: through each bond angle, and then in all.
  const Vec3 via2 = -(at2.sine * at3.cosine + cosine * at2.cosine * at3.sine) * at2.bySide;
  const Vec3 via3 = -(at3.sine * at2.cosine + cosine * at3.cosine * at2.sine) * at3.bySide;
  std::vector<double> byLength{via2[1] - across / l12, via2[2] + via3[1] - l23 / outer,
                               via3[2] - across / l34, -l14 / outer,
                               via2[0] + l13 / outer,  via3[0] + l24 / outer};
  for (double& derivative : byLength) derivative *= angleByCosine(sine) / sines;
  return ConstraintValue{ARCCOS(cosine), byLength};
}

}  // namespace

std::optional<BondLength> BONDER(const Crystal& crystal, const Matrix& cellMatrix,
                                 const GeometryConstraintLists& lists, int bond, Action action,
                                 Listing& listing) {
  const ConstraintAtom& from = lists.atoms[lists.bonds[bond].ends[0]];
  const ConstraintAtom& to = lists.atoms[lists.bonds[bond].ends[1]];
  const Vec3 apart = XTRANS(crystal, from.image) - XTRANS(crystal, to.image);
  BondLength result;
  result.length = VCTMOD(crystal.cell.direct, apart);
  if (!(result.length >= kShortestBond)) {
    ERRCH2(listing, lists.bonds[bond].name, action, "bond",
           "has no length: atoms " + from.name + " and " + to.name + " coincide");
    return std::nullopt;
  }

  // The squared length is the same form in A to F as 1/d^2 is in A* to F*.
  const QuadraticProducts byDirect = CELDER(apart);
  for (int i = 0; i < countOf(result.byCell); ++i) {
    for (int j = 0; j < countOf(byDirect); ++j) {
      result.byCell[i] += cellMatrix(i, j) * byDirect[j] / (2 * result.length);
    }
  }

  Vec3 gradient;
  for (int k = 0; k < 3; ++k) {
    gradient[k] = SCLPRD(crystal.cell.direct, apart, Mat3::identity()[k]) / result.length;
  }
  // An image is R x, so a gradient goes back to its atom through the transpose of R.
  const auto backToAtom = [&](const AtomImage& image, const Vec3& atImage) {
    const Vec3 atAtom = atImage * crystal.symmetry.operators[image.op.index].rotation;
    return image.op.inverted ? -atAtom : atAtom;
  };
  result.atoms = {from.image.atom, to.image.atom};
  result.byPosition = {backToAtom(from.image, gradient), backToAtom(to.image, -gradient)};
  return result;
}

std::vector<BondLength> measureBonds(const Crystal& crystal, const GeometryConstraintLists& lists,
                                     Action action, Listing& listing) {
  const Matrix cellMatrix = CELMAT(crystal.cell);
  std::vector<BondLength> lengths(lists.bonds.size());
  for (int bond = 0; bond < countOf(lengths); ++bond) {
    lengths[bond] =
        BONDER(crystal, cellMatrix, lists, bond, action, listing).value_or(BondLength{});
  }
  return lengths;
}

TriangleAngle BONCOS(double a, double b, double c) {
  double cosine = (square(b) + square(c) - square(a)) / (2 * b * c);
  const double sine = SINCOS(cosine, "BONCOS");
  const Vec3 cosineBySide{-a / (b * c), 1 / c - cosine / b, 1 / b - cosine / c};
  return {ARCCOS(cosine), cosine, sine, angleByCosine(sine) * cosineBySide};
}

std::optional<ConstraintValue> calculatedValue(const GeometricConstraint& constraint,
                                               std::span<const BondLength> bonds) {
  using Type = GeometricConstraint::Type;
  const auto length = [&](int i) { return bonds[constraint.bonds[i]].length; };
  const auto angleFrom = [&](int i) { return BONCOS(length(i), length(i + 1), length(i + 2)); };
  switch (constraint.type) {
    case Type::kBOND:
      return ConstraintValue{length(0), {1}};
    case Type::kEQUB:
      return ConstraintValue{length(0) - length(1), {1, -1}};
    case Type::kLINE:
      return ConstraintValue{length(0) - length(1) - length(2), {1, -1, -1}};
    case Type::kANGL: {
      const TriangleAngle angle = angleFrom(0);
      return ConstraintValue{angle.angle, {angle.bySide.begin(), angle.bySide.end()}};
    }
    case Type::kEQUA: {
      const TriangleAngle first = angleFrom(0);
      const TriangleAngle second = angleFrom(3);
      ConstraintValue result{first.angle - second.angle,
                             {first.bySide.begin(), first.bySide.end()}};
      for (const double derivative : second.bySide) result.byLength.push_back(-derivative);
      return result;
    }
    case Type::kTORS:
      return torsion(length(0), length(1), length(2), length(3), length(4), length(5));
  }
  return std::nullopt;
}

void addBondDerivatives(const Crystal& crystal, const BondLength& bond, double factor,
                        std::span<double> byVariable) {
  const auto addTo = [&](std::span<const Refinable> parameters, std::span<const double> slopes) {
    for (int i = 0; i < countOf(parameters); ++i) {
      if (parameters[i].refined()) byVariable[parameters[i].variable] += factor * slopes[i];
    }
  };
  addTo(crystal.cell.refined, bond.byCell);
  for (const int end : {0, 1}) {
    addTo(crystal.atoms[bond.atoms[end]].coordinates, std::span(bond.byPosition[end].data(), 3));
  }
}

}  // namespace talvex
