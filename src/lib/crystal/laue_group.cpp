/*
 * Reduces a space group to the point group that acts on the intensities, and finds its axes.
 * laueGroupOf collects the rotations, has axisOf describe each one, lets distinctAxes keep the
 * best operator of each direction, and appends the negatives if Friedel's law holds.
 */
#include "lib/crystal/laue_group.h"

#include <algorithm>
#include <tuple>

#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

SymmetryAxis axisOf(const SymmetryOperators& group, int op, bool friedel) {
  const Mat3& rotation = group.operators[op].rotation;
  SymmetryAxis axis{op, 1, DETER3(rotation) < 0, false, AXIS(rotation), AXIS(TRANSQ(rotation))};
  for (Mat3 power = rotation; power != Mat3::identity() && axis.order < 6; ++axis.order) {
    power = power * rotation;
  }
  // A half turn times the inversion is a mirror, so Friedel's law gives one to orders 2, 4 and 6.
  // Without it, improper orders 2 and 6 contain a mirror and order 4 does not.
  axis.crossedByMirror = friedel ? axis.order != 3 : axis.improper && axis.order != 4;
  return axis;
}

/// Keeps one operator for each direction, and puts one of the highest order in front.
std::vector<SymmetryAxis> distinctAxes(const SymmetryOperators& group,
                                       const std::vector<SymmetryAxis>& all) {
  // The negated index makes the earlier operator win a tie, so no two operators of one direction
  // rank equal.
  const auto rank = [&](const SymmetryAxis& axis) {
    return std::tuple(axis.order, !group.operators[axis.op].isPower, -axis.op);
  };
  std::vector<SymmetryAxis> axes;
  for (const SymmetryAxis& axis : all) {
    const auto outranks = [&](const SymmetryAxis& other) {
      return rank(other) > rank(axis) && VECPRD(other.direct, axis.direct) == Vec3();
    };
    if (std::ranges::none_of(all, outranks)) axes.push_back(axis);
  }
  const auto principal = std::ranges::max_element(axes, {}, &SymmetryAxis::order);
  if (principal != axes.end()) std::rotate(axes.begin(), principal, principal + 1);
  return axes;
}

}  // namespace

LaueGroup laueGroupOf(const SymmetryOperators& group) {
  const bool holdsCentre =
      std::ranges::count(group.operators, -Mat3::identity(), &SymmetryOperator::rotation) > 0;
  LaueGroup laue;
  laue.friedel = group.friedel || group.centric || holdsCentre;
  laue.elements = {Mat3::identity()};
  std::vector<SymmetryAxis> all;
  for (int op = 1; op < group.keptCount(); ++op) {
    const Mat3& rotation = group.operators[op].rotation;
    if (holdsCentre && DETER3(rotation) < 0) continue;
    laue.elements.push_back(rotation);
    all.push_back(axisOf(group, op, laue.friedel));
  }
  laue.axes = distinctAxes(group, all);
  // The bound comes from all, which does not grow here: the identity and 3 rotations take i up to
  // 3 and give 8 elements.
  for (int i = 0; laue.friedel && i <= countOf(all); ++i) {
    laue.elements.push_back(-laue.elements[i]);
  }
  return laue;
}

Vec3 AXIS(const Mat3& rotation) {
  // The axis is the direction that this matrix sends to zero, found as the cross product of two
  // independent rows. A twofold along c leaves diag(-2, -2, 0), whose first two rows give (0, 0,
  // 4), reduced to (0, 0, 1).
  const Mat3 singular = rotation - DETER3(rotation) * Mat3::identity();
  for (int i = 0; i < 3; ++i) {
    Vec3 cofactors = VECPRD(singular[(i + 1) % 3], singular[(i + 2) % 3]);
    if (std::abs(cofactors[i]) < 0.001) continue;
    FCTOR(cofactors);
    return cofactors;
  }
  return {};
}

}  // namespace talvex
