#pragma once

#include <array>
#include <vector>

#include "lib/lsq/fit_statistics.h"

namespace talvex {

/// A loose tie between the intensities, or the widths, of two neighbouring reflections.
struct PawleyPair {
  int genus = 0;  ///< of `family::ReflectionGenus`
  std::array<int, 2> reflections{};
  std::array<double, 2> coefficients{1, 1};
  double weight = 0;
};

/// The L SLIM limits of a phase, and the pairs that they led to.
struct PawleyConstraints {
  double strictLimit = 0.05;    ///< peaks closer than this many widths count as one
  double slackLimit = 1;        ///< peaks closer than this many widths are tied loosely
  double intensityOverEsd = 3;  ///< below this a peak is too weak for its width to be tied
  std::vector<PawleyPair> pairs;
};

}  // namespace talvex
