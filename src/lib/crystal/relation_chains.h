#pragma once

#include <vector>

#include "lib/numerics/vector3.h"

namespace talvex {

/// What symmetry demands of a few parameters: three coordinates, or the six terms 11, 22, 33, 23,
/// 13, 12 of a tensor. Parameters tied to each other form a cycle, in which ratio times value is
/// the same for every member.
struct RelationChains {
  static constexpr int kFree = -1;
  static constexpr int kFixed = -2;

  explicit RelationChains(int count) : link(count, kFree), ratio(count, 1.0) {}

  bool isFree(int i) const { return link[i] == kFree; }
  bool isFixed(int i) const { return link[i] == kFixed; }
  bool isTied(int i) const { return link[i] >= 0; }
  /// The lowest-numbered parameter that `i` is tied to; `i` itself when there is none lower.
  int head(int i) const;
  /// Neither fixed nor tied to a lower-numbered parameter.
  bool isIndependent(int i) const { return !isFixed(i) && head(i) == i; }
  /// Parameter `i` over parameter `j`, which is `i` itself or tied to it.
  double proportion(int i, int j) const { return ratio[j] / ratio[i]; }

  std::vector<int> link;  ///< kFree, kFixed, or the next member of the cycle
  std::vector<double> ratio;
};

/// Demands that a times parameter i equals b times parameter j.
void RELPAR(RelationChains& chains, int i, double a, int j, double b);

/// Fixes a parameter and all that are tied to it.
void FIXPAR(RelationChains& chains, int i);

/// Multiplies the ratios of all the members of a parameter's cycle by `factor`.
void SCLCHN(RelationChains& chains, int i, double factor);

/// Demands that `matrix` leaves a vector unchanged.
void RELSM3(RelationChains& chains, const Mat3& matrix);

/// Demands that `rotation` leaves a symmetric tensor unchanged: T = R T R'.
void RELSM6(RelationChains& chains, const Mat3& rotation);

}  // namespace talvex
