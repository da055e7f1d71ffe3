#include "lib/magnetic/site_conditions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lib/io/fields.h"
#include "lib/magnetic/sublattices.h"

namespace talvex {
namespace {

/// What a site allows to the major and to the minor axis.
struct SiteConditions {
  std::array<AllowedDirections, 2> axes;

  /// The operator must give the atom back its own moment, times `sign` if it leads to another cell.
  void impose(const MagneticOperator& op, double sign) {
    axes[0].keepFixedBy(sign * op.spin);
    axes[1].keepFixedBy((op.negatesMinorAxis ? -sign : sign) * op.spin);
  }
};

bool isHalfInteger(double x) { return isWhole(2 * x, 0.001); }

/// One propagation vector cannot describe atoms that only other arms of its star would reach.
void requireWholeOrbit(const std::vector<SignedOperator>& site,
                       const PropagationVectors& propagation) {
  for (int op = 1; op < countOf(propagation.arms); ++op) {
    if (propagation.keptBy(op) || std::ranges::count(site, op, &SignedOperator::index) > 0)
      continue;
    stopRun("Structure symmetry is reduced by that of the propagation vector (operator #" +
            field::I(op + 1, 2) + ").\n **** Change S cards ****");
  }
}

/// In turns, how far the phase of the modulation at the atom's own image differs from the phase
/// that an operator of its site puts there.
double phaseMismatch(const MagneticOperator& op, const MagneticAtom& atom, const Vec3& position,
                     const Vec3& k) {
  const double turns = SCALPR(k, op.rotation * position + op.translation - position);
  // An operator that negates psi can be satisfied by a suitable psi.
  const bool ownPhase = !atom.phaseOperators.empty() && atom.phaseOperators[0] == SignedOperator();
  const double withPhase = turns + atom.phases[0].value / 180;
  return op.negatesPhase && ownPhase && isHalfInteger(withPhase) ? withPhase : turns;
}

void reportInconsistent(const MagneticOperator& op, const std::string& name, Listing& listing) {
  if (op.op.index == 0) {
    ERRCH2(listing, name, Action::kCount,
           "The centre of symmetry is not consistent with a moment on",
           "for this propagation vector");
  } else {
    ERRIN2(
        listing, op.op.index + 1, Action::kPrint, "Operator",
        "is not consistent with a moment on" + field::A(name, 4) + "for this propagation vector");
  }
}

SiteConditions findConditions(const MagneticAtom& atom, const MagneticStructure& structure,
                              const Crystal& crystal, Listing& listing) {
  const Atom& place = crystal.atoms[atom.atom];
  const std::vector<SignedOperator> site = siteGroup(crystal.symmetry, place.site);
  requireWholeOrbit(site, structure.propagation);

  SiteConditions all, ofMagneticGroup;
  std::vector<bool> met(crystal.symmetry.keptCount());
  for (const MagneticOperator& op : structure.symmetry.operators) {
    if (op.op == SignedOperator() || std::ranges::count(site, op.op) == 0) continue;
    const bool isCentre = op.op.index == 0;
    if (isCentre ? !op.inMagneticGroup() : met[op.op.index]) continue;
    met[op.op.index] = true;

    const double turns = phaseMismatch(op, atom, place.position(), structure.propagation.k());
    if (!isHalfInteger(turns)) {
      reportInconsistent(op, place.name, listing);
      if (isCentre || (structure.isModulated() && !op.inMagneticGroup())) continue;
    }
    const double sign = isWhole(turns, 0.3) ? 1 : -1;
    all.impose(op, sign);
    if (op.inMagneticGroup()) ofMagneticGroup.impose(op, sign);
  }
  // The other cosets of a modulated structure have phases of their own, and so cannot cancel it.
  return structure.isModulated() && all.axes[0].dimension() == 0 ? ofMagneticGroup : all;
}

void setAngles(MomentAxis& axis, double theta, double phi) {
  axis.theta.value = static_cast<Real>(theta);
  axis.phi.value = static_cast<Real>(phi);
}

/// Of the two senses of a direction, takes the one nearer to the axis as it is.
void alignWith(MomentAxis& axis, double theta, double phi) {
  if (SCALPR(SPHPOL(theta, phi).unit, axis.direction().unit) > -1e-9) {
    setAngles(axis, theta, phi);
  } else {
    setAngles(axis, withinHalfTurn(180 - theta), withinHalfTurn(phi + 180));
  }
}

double azimuthOf(const Vec3& v) { return DEGREE(std::atan2(v[1], v[0])); }

void turnToAllowed(MomentAxis& axis) {
  const FixedBySymmetry fixed(axis.allowed);
  if (fixed.moment) {
    axis.moment.value = 0;
    setAngles(axis, 0, 0);
  } else if (fixed.theta && fixed.phi) {
    const Vec3 line = axis.allowed.nearest(Vec3());
    alignWith(axis, DEGREE(std::atan2(std::hypot(line[0], line[1]), line[2])), azimuthOf(line));
  } else if (fixed.theta) {
    alignWith(axis, 90, axis.phi.value);
  } else if (fixed.phi) {
    const double phi = azimuthOf(axis.allowed.nearest(Vec3()));
    const bool opposite = std::cos(RADIAN(phi - axis.phi.value)) < -1e-9;
    setAngles(axis, axis.theta.value, opposite ? withinHalfTurn(phi + 180) : phi);
  } else if (fixed.anglesTied) {
    axis.pointAlong(axis.allowed.nearest(axis.direction().unit));
  }
  axis.hasTheta |= fixed.theta;
  axis.hasPhi |= fixed.phi;
  axis.hasMoment |= fixed.moment;
}

void listFixed(const MomentAxis& axis, const std::string& name, Listing& listing) {
  const FixedBySymmetry fixed(axis.allowed);
  std::string items;
  if (fixed.moment) items += " MU   =" + field::F(axis.moment.value, 9, 4);
  if (fixed.theta) items += " THET =" + field::F(axis.theta.value, 9, 2);
  if (fixed.phi) items += " PHI  =" + field::F(axis.phi.value, 9, 2);
  if (fixed.anglesTied) items += " THET and PHI related";
  MESS(listing, 0, " " + field::A(name, 4) + (items.empty() ? " None" : items));
}

}  // namespace

FixedBySymmetry::FixedBySymmetry(const AllowedDirections& allowed) {
  constexpr double kTolerance = 0.001;
  if (allowed.dimension() == 2) {
    const Vec3& normal = allowed.normal();
    theta = std::hypot(normal[0], normal[1]) < kTolerance;
    phi = std::abs(normal[2]) < kTolerance;
    anglesTied = !theta && !phi;
  } else {
    theta = phi = allowed.dimension() < 2;
    moment = allowed.dimension() == 0;
  }
}

void MAGCON(MagneticAtom& atom, const MagneticStructure& structure, const Crystal& crystal,
            Listing& listing) {
  SiteConditions conditions = findConditions(atom, structure, crystal, listing);
  if (conditions.axes[0].dimension() == 1) {
    conditions.axes[1].forbid(conditions.axes[0].nearest(Vec3()));
  }
  for (int a = 0; a < structure.axisCount(); ++a) {
    atom.axes[a].allowed = conditions.axes[a];
    turnToAllowed(atom.axes[a]);
  }
  if (&atom == &structure.atoms.front()) {
    MESS(listing, 1, "Symmetry constraints on magnetic moments:");
  }
  listFixed(atom.axes[0], crystal.atoms[atom.atom].name, listing);
}

}  // namespace talvex
