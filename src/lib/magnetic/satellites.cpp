#include "lib/magnetic/satellites.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "lib/crystal/group_structure.h"

namespace talvex {
namespace {

constexpr int kSubgroupDiagnostics = 100;

/// Far more than a run can take, even when few of them lie in the range of its data.
constexpr int kMaxSatellites = 1000000;

int indexOfRotation(const ClosedGroup& group, const Mat3& rotation) {
  const auto found = std::ranges::find(group.operators, rotation, &SymmetryOperator::rotation);
  return static_cast<int>(found - group.operators.begin());
}

/// The point group that keeps k. Translations do not matter to the multiplicities.
ClosedGroup pointGroupOfK(const SymmetryOperators& full, const PropagationVectors& propagation) {
  ClosedGroup group;
  group.centring = full.centring;
  for (int op = 1; op < full.keptCount(); ++op) {
    if (!propagation.keptBy(op)) continue;
    const Mat3 rotation = propagation.rotationKeepingK(full, op);
    if (indexOfRotation(group, rotation) == countOf(group.operators)) {
      group.operators.emplace_back().rotation = rotation;
    }
  }
  for (const SymmetryOperator& a : group.operators) {
    std::vector<int>& row = group.product.emplace_back();
    for (const SymmetryOperator& b : group.operators) {
      row.push_back(indexOfRotation(group, a.rotation * b.rotation));
    }
  }
  return group;
}

/// A vector that gives the same satellites as k, and is short enough to keep the walk to them
/// short.
Vec3 shortened(const SymmetryOperators& group, const Vec3& k) {
  constexpr double kPeriod = 6;  // of the absences of every usual centring
  Vec3 latticeVector;
  for (int i = 0; i < 3; ++i) latticeVector[i] = k[i] - std::fmod(k[i], kPeriod);
  return LATABS(group, latticeVector) ? k : k - latticeVector;
}

/// The steps from a lattice point to its satellites, k and -k first. There are others when k lies
/// on the zone boundary; without them a walk over the unit could miss satellites near its faces.
std::vector<Vec3> stepsToSatellites(const SymmetryOperators& group, const Vec3& k) {
  std::vector<Vec3> steps;
  for (const SymmetryOperator& op : group.operators) {
    for (const Vec3& step : {k * op.rotation, -(k * op.rotation)}) {
      if (!EQVEC(steps, step)) steps.push_back(step);
    }
  }
  return steps;
}

/// The sign for which `h` is G + sign k, if there is one.
std::optional<int> signOf(const SymmetryOperators& group, const Vec3& k, const Vec3& h) {
  for (const int sign : {-1, 1}) {
    if (!LATABS(group, h - sign * k)) return sign;
  }
  return std::nullopt;
}

}  // namespace

ConfigurationalSymmetry SUBSYM(const Crystal& crystal, const PropagationVectors& propagation,
                               const CardSection& cards, Listing& listing) {
  if (propagation.satelliteCount() == 1) return {crystal.symmetry, crystal.unit, false};
  MESS(listing, 1, "Full symmetry replaced by configurational symmetry");
  Listing unlisted(listing.terminal());
  SymmetryOperators group = SYMGEN(pointGroupOfK(crystal.symmetry, propagation), {}, unlisted);
  group.friedel = group.centric || crystal.symmetry.friedel;
  if (listing.diagnosticLevel > kSubgroupDiagnostics) listGroupTables(group, listing);
  AsymmetricUnit unit = SYMUNI(cards, group, crystal.cell, listing);
  return {std::move(group), std::move(unit), true};
}

void SYMBAK(const ConfigurationalSymmetry& symmetry, Listing& listing) {
  if (symmetry.reduced) MESS(listing, 1, "Restoring full symmetry");
}

std::vector<GeneratedReflection> GENMAG(const ConfigurationalSymmetry& symmetry,
                                        const CellParameters& cell, const Vec3& k, double limit,
                                        const CardSection& cards, Listing& listing) {
  const SymmetryOperators& group = symmetry.group;
  const std::vector<Vec3> steps = stepsToSatellites(group, shortened(group, k));
  std::vector<GeneratedReflection> satellites;
  std::set<Vec3> seen;
  const auto addSatellitesOf = [&](const Vec3& point) {
    for (const Vec3& step : steps) {
      if (VCTMOD(cell.reciprocal, point + step) > 2 * limit) continue;
      const std::optional<FoldedReflection> folded = ASUNIT(symmetry.unit, group, point + step);
      const std::optional<int> sign = folded ? signOf(group, k, folded->indices) : std::nullopt;
      if (!sign) continue;
      const Vec3 indices = exactSatellite(folded->indices, *sign, k);
      if (GMSAME(indices, Vec3(), 1e-4) || !seen.insert(indices).second) continue;
      ERRCHK::roomForAnother(listing, countOf(satellites), kMaxSatellites, Action::kStop,
                             "satellites down to the minimum d-spacing");
      satellites.push_back({indices, folded->multiplicity});
    }
  };

  const double reach = limit + VCTMOD(cell.reciprocal, steps.front()) / 2;
  ReflectionGenerators walk = SETGEN(symmetry.unit, group, cell, reach, cards, listing);
  addSatellitesOf(Vec3());
  while (const std::optional<GeneratedReflection> point = walk.GENMUL()) {
    addSatellitesOf(point->indices);
  }
  return satellites;
}

std::optional<int> MAGABS(const SymmetryOperators& group, const PropagationVectors& propagation,
                          const Vec3& h) {
  const std::optional<int> sign = signOf(group, propagation.k(), h);
  return sign && propagation.isZero ? 0 : sign;
}

Vec3 exactSatellite(const Vec3& h, int satelliteSign, const Vec3& k) {
  const Vec3 g = h - satelliteSign * k;
  return Vec3(std::rint(g[0]), std::rint(g[1]), std::rint(g[2])) + satelliteSign * k;
}

Vec3 PROPDR(const CellParameters& cell, const Vec3& h, int satelliteSign) {
  Vec3 derivatives;
  for (int i = 0; i < 3; ++i) {
    derivatives[i] = 2 * satelliteSign * SCLPRD(cell.reciprocal, h, Mat3::identity()[i]);
  }
  return derivatives;
}

}  // namespace talvex
