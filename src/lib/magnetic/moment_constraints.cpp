/*
 * Brings the moments of a phase into line with the symmetry and turns the rest of its demands into
 * fixes and linear constraints on refined parameters. MAGCNC works on the structure itself; MAGCNL
 * requests the fixes and ends with tieAngles, whose conditions are built from the current angles.
 * Because those conditions are linear, DOMAG::refresh puts the angles back on their planes and at
 * right angles after the shifts, and tieAngles has to run again for the new angles.
 */
#include "lib/magnetic/moment_constraints.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "lib/magnetic/site_conditions.h"
#include "lib/magnetic/sublattices.h"

namespace talvex {
namespace {

constexpr double kPerpendicular = 0.0005;  ///< the largest cosine that passes for a right angle

ParameterCode codeOf(int atom, int species, int phase) {
  return {family::kAtom, atom + 1, species, phase, 1};
}

/// False for a helix whose site leaves room for just one of its axes, or none.
bool hasBothAxes(const MagneticAtom& atom) {
  return atom.axes[0].allowed.dimension() > 0 && atom.axes[1].allowed.dimension() > 0;
}

/// A linear condition on the shifts of an atom's angles.
class AngleCondition {
 public:
  AngleCondition(const MagneticAtom& atom, int phase) : atom_(atom), phase_(phase) {}

  /// Adds the change in the component of one axis along a unit vector.
  AngleCondition& add(int axis, const Vec3& along) {
    // A shift of one degree moves the axis by byTheta or byPhi, so their projections on `along`
    // are the coefficients. For the normal (1, 1, 1) / sqrt 3, an axis at theta 90, phi -45 gives
    // -0.577 and 0.816, both times kRadiansPerDegree, so phi must shift by 0.707 for each degree
    // of theta.
    const PolarDirection direction = atom_.axes[axis].direction();
    addTerm(family::thetaSpecies(axis), SCALPR(along, direction.byTheta));
    addTerm(family::phiSpecies(axis), SCALPR(along, direction.byPhi));
    return *this;
  }

  /// Demands that the changes add up to zero.
  void impose(FixAndConstraintLists& requests) const {
    // A single term can vanish only if its own angle stays put, so it becomes a fix; with no terms
    // there is nothing to demand.
    if (terms_.size() == 1) requests.FIXKK(terms_[0].code, Origin::kSymmetry);
    if (terms_.size() > 1) requests.REPCON(terms_, Origin::kSymmetry);
  }

 private:
  void addTerm(int species, double coefficient) {
    // The coefficients are per degree, and so is the limit: a projection of up to 0.001 counts as
    // zero.
    if (std::abs(coefficient) <= 2 * kPerpendicular * kRadiansPerDegree) return;
    terms_.push_back({codeOf(atom_.atom, species, phase_), coefficient});
  }

  const MagneticAtom& atom_;
  int phase_;
  std::vector<ConstraintTerm> terms_;
};

/// Keeps the two axes of a helix perpendicular.
namespace SPHELI {

/// Turns the minor axis until it is.
void orthogonalise(MagneticAtom& atom) {
  if (!hasBothAxes(atom)) return;
  auto& [major, minor] = atom.axes;
  // A copy, so that the ban on the major axis does not stay in minor.allowed. The major axis
  // itself is not moved.
  AllowedDirections across = minor.allowed;
  across.forbid(major.direction().unit);
  minor.pointAlong(across.nearest(minor.direction().unit));
}

/// Demands it, to first order, of the shifts of the four angles as they are now.
void constrain(const MagneticAtom& atom, int phase, FixAndConstraintLists& requests) {
  if (!hasBothAxes(atom)) return;
  // The scalar product changes by d(major).minor + major.d(minor), so each axis is projected on
  // the other and the sum must be zero.
  AngleCondition(atom, phase)
      .add(0, atom.axes[1].direction().unit)
      .add(1, atom.axes[0].direction().unit)
      .impose(requests);
}

}  // namespace SPHELI

void checkHelix(MagneticAtom& atom, const std::string& name, Listing& listing) {
  const auto& [major, minor] = atom.axes;
  if (!(major.hasTheta && major.hasPhi && minor.hasTheta && minor.hasPhi && hasBothAxes(atom))) {
    return;
  }
  const double cosine = SCALPR(major.direction().unit, minor.direction().unit);
  // A cosine of 0.0005 is about 0.03 degrees away from a right angle.
  if (std::abs(cosine) <= kPerpendicular) return;
  ERRRE2(listing, cosine, Action::kPrint,
         "Axes of " + name + " helix not perpendicular: scalar product =", "");
  SPHELI::orthogonalise(atom);
}

void fixAxes(const MagneticAtom& atom, int axisCount, int phase, FixAndConstraintLists& requests) {
  // Runs over both axes even when only one is in use, so that the angles and moment of the other
  // are fixed as well.
  for (int a = 0; a < countOf(atom.axes); ++a) {
    const FixedBySymmetry fixed(atom.axes[a].allowed);
    const bool unused = a >= axisCount;
    // Only a helix has a second axis: the moments of any other structure lie along one direction.
    const std::string_view reason =
        unused ? "a collinear structure has no second direction" : std::string_view();
    const auto fix = [&](int species) {
      requests.FIXKK(codeOf(atom.atom, species, phase), Origin::kSymmetry, reason);
    };
    if (unused || fixed.theta) fix(family::thetaSpecies(a));
    if (unused || fixed.phi) fix(family::phiSpecies(a));
    if (unused || fixed.moment) fix(family::momentSpecies(a));
  }
}

}  // namespace

void MAGCNC(MagneticStructure& structure, const Crystal& crystal, Listing& listing) {
  for (MagneticAtom& atom : structure.atoms) {
    PSICON(atom, structure, crystal, listing);
    if (!structure.isFerromagnetic()) MAGCON(atom, structure, crystal, listing);
    if (structure.isHelical()) checkHelix(atom, crystal.atoms[atom.atom].name, listing);
  }
}

void MAGCNL(MagneticStructure& structure, const Crystal& crystal, int phase,
            FixAndConstraintLists& requests, Listing& listing) {
  using namespace family;
  if (!structure.isFerromagnetic()) {
    for (MagneticAtom& atom : structure.atoms) MAGCON(atom, structure, crystal, listing);
  }
  bool originFixed = false;
  for (int a = 0; a < countOf(crystal.atoms); ++a) {
    const auto fix = [&](int species) {
      requests.FIXKK(codeOf(a, species, phase), Origin::kSymmetry);
    };
    const std::optional<int> index = structure.magneticIndex(a);
    if (!index) {
      for (int species = kFirstSublatticePhase; species <= kLastAtomSpecies; ++species)
        fix(species);
      continue;
    }
    const MagneticAtom& atom = structure.atoms[*index];
    fixAxes(atom, structure.axisCount(), phase, requests);
    for (int s = 0; s < kMaxSublattices; ++s) {
      const bool exists = s < countOf(atom.phaseOperators);
      // The first sublattice that exists sets the origin. If the first magnetic atom has two, its
      // phase 0 is fixed and phase 1 stays free, as does phase 0 of the next atom. A sublattice
      // that does not exist is fixed without using up the origin, because the exchange is then
      // skipped.
      if (!exists || !std::exchange(originFixed, true)) fix(kFirstSublatticePhase + s);
    }
  }
  tieAngles(structure, phase, requests);
}

void tieAngles(const MagneticStructure& structure, int phase, FixAndConstraintLists& requests) {
  for (const MagneticAtom& atom : structure.atoms) {
    // Ties made for earlier angles go first, since their coefficients no longer fit.
    requests.withdrawSymmetry(codeOf(atom.atom, family::thetaSpecies(0), phase),
                              codeOf(atom.atom, family::phiSpecies(1), phase));
    for (int a = 0; a < structure.axisCount(); ++a) {
      const AllowedDirections& allowed = atom.axes[a].allowed;
      if (!FixedBySymmetry(allowed).anglesTied) continue;
      AngleCondition(atom, phase).add(a, allowed.normal()).impose(requests);
    }
    if (structure.isHelical()) SPHELI::constrain(atom, phase, requests);
  }
}

void DOMAG::refresh(MagneticStructure& structure) {
  for (MagneticAtom& atom : structure.atoms) {
    if (!atom.axes[0].turns() && !atom.axes[1].turns()) continue;
    // The planes are restored before the right angle: orthogonalise() then turns the minor axis
    // only within what it is allowed, so it does not undo this step.
    for (MomentAxis& axis : atom.axes) {
      if (!FixedBySymmetry(axis.allowed).anglesTied) continue;
      axis.pointAlong(axis.allowed.nearest(axis.direction().unit));
    }
    if (structure.isHelical()) SPHELI::orthogonalise(atom);
  }
}

}  // namespace talvex
