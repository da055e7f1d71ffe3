#include "lib/crystal/atom_site.h"

#include <algorithm>
#include <limits>

namespace talvex {
namespace {

/// An image this close in every coordinate is the atom itself. The images of (0.3333, 0.6667) lie
/// 0.0001 away, so the margin keeps rounding from deciding that common case.
constexpr double kSiteTolerance = 1.02e-4;

/// From `position` to the nearest of its images under `op` and the lattice translations.
Vec3 stepToImage(const SymmetryOperators& group, SignedOperator op, const Vec3& position) {
  const Vec3 image =
      ROTSYM::position(group, op.index, position) + group.operators[op.index].translation;
  const Vec3 difference = (op.inverted ? -image : image) - position;
  Vec3 nearest(1, 1, 1);
  for (const Vec3& centring : group.centring) {
    Vec3 step = difference - centring;
    for (double& component : step) component -= std::round(component);
    if (SCALPR(step, step) < SCALPR(nearest, nearest)) nearest = step;
  }
  return nearest;
}

/// The operators that leave `position` in place. Their products are taken too, so that they form
/// a group even for an atom at the edge of the tolerance.
std::vector<SignedOperator> siteGroup(const SymmetryOperators& group, const Vec3& position) {
  std::vector<SignedOperator> members;
  const auto admit = [&members](SignedOperator op) {
    const auto same = [op](SignedOperator member) { return member.number() == op.number(); };
    if (std::none_of(members.begin(), members.end(), same)) members.push_back(op);
  };
  for (int index = 0; index < group.keptCount(); ++index) {
    for (const bool inverted : {false, true}) {
      if (inverted && !group.centric) continue;
      const Vec3 step = stepToImage(group, {index, inverted}, position);
      if (GMSAME(step, Vec3(), kSiteTolerance)) admit({index, inverted});
    }
  }
  const int found = countOf(members);
  for (int m = 0; m < countOf(members); ++m) {
    for (int f = 0; f < found; ++f) {
      admit({group.product[members[m].index][members[f].index],
             members[m].inverted != members[f].inverted});
    }
  }
  return members;
}

}  // namespace

SiteSymmetry siteAt(const SymmetryOperators& group, const Vec3& position) {
  std::vector<SignedOperator> members = siteGroup(group, position);
  SiteSymmetry site;
  site.onCentre = std::any_of(members.begin(), members.end(),
                              [](SignedOperator op) { return op.index == 0 && op.inverted; });
  std::erase_if(members, [&site](SignedOperator op) {
    return op.index == 0 || (site.onCentre && op.inverted);
  });
  std::sort(members.begin(), members.end(),
            [](SignedOperator a, SignedOperator b) { return a.index < b.index; });
  site.order = countOf(members) + 1;
  site.generators = GENELM(group, members);
  return site;
}

int multiplicityOf(const SymmetryOperators& group, const SiteSymmetry& site) {
  return countOf(group.centring) * group.fullCount() / ((site.onCentre ? 2 : 1) * site.order);
}

double distanceToNearestImage(const SymmetryOperators& group, const CellShape& direct,
                              const Vec3& position) {
  double nearest = std::numeric_limits<double>::infinity();
  for (int index = 0; index < group.keptCount(); ++index) {
    for (const bool inverted : {false, true}) {
      if (inverted && !group.centric) continue;
      const Vec3 step = stepToImage(group, {index, inverted}, position);
      if (GMSAME(step, Vec3(), kSiteTolerance)) continue;
      nearest = std::min(nearest, VCTMOD(direct, step));
    }
  }
  return nearest;
}

Vec3 nearestOnSite(const SymmetryOperators& group, const SiteSymmetry& site, Vec3 position) {
  // Going half way to an image leaves at most cos(30 degrees) of the distance from the element.
  constexpr int kHalvings = 100;
  for (int pass = 0; pass < kHalvings; ++pass) {
    for (const SignedOperator& generator : site.generators) {
      position += 0.5 * stepToImage(group, generator, position);
    }
  }
  return position;
}

}  // namespace talvex
