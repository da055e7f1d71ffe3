#pragma once

#include <algorithm>
#include <numeric>
#include <span>
#include <vector>

#include "lib/lsq/normal_matrix.h"
#include "lib/lsq/requests.h"
#include "pr/run.h"

namespace talvex {

/// Calls `pair(one, other)`, with their places in `reflections`, for every two reflections whose
/// windows overlap, so that some point holds both peaks.
template <class Pair>
void forEachOverlap(std::span<const Reflection> reflections, Pair&& pair) {
  std::vector<int> byStart(reflections.size());
  std::iota(byStart.begin(), byStart.end(), 0);
  std::ranges::sort(byStart, {}, [&](int r) { return reflections[r].window.low; });
  for (auto one = byStart.begin(); one != byStart.end(); ++one) {
    const double high = reflections[*one].window.high;
    for (auto other = one + 1; other != byStart.end() && reflections[*other].window.low < high;
         ++other) {
      pair(*one, *other);
    }
  }
}

/// The overlaps among the reflections of a CAIL, SAPS or APES phase. A run reads the limits, but
/// does not form the groups.
namespace FAM4PR {

/// Reads and lists an L SLIM card.
void readLimits(Phase& phase, CardReader values, Listing& listing);

/// Sets and lists the usual limits.
void defaultLimits(Phase& phase, Listing& listing);

/// Ties reflections that coincide strictly and those that overlap loosely, and lists them.
void groupOverlaps(Run& run, int phase, FixAndConstraintLists& constraints);

}  // namespace FAM4PR

/// Adds one loose tie to a phase.
void ADDPAW(Phase& phase, const PawleyPair& pair, Listing& listing);

/// Adds a phase's loose ties to the normal equations. Each is an observation that its two shifts
/// are alike, so it damps their difference without pulling on the values.
void PAWLS(Run& run, int phase, NormalMatrix& matrix);

}  // namespace talvex
