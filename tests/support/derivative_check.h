#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvex {

/// Compares `analytic` with the central differences of `values()`, a list of the same length, as
/// `parameter` moves by `step` each way. `tolerance` is a fraction of the largest derivative.
template <class Number, class Values>
testing::AssertionResult matchesDifferences(const std::vector<double>& analytic, Number& parameter,
                                            double step, Values values, double tolerance) {
  const Number centre = parameter;
  const auto above = static_cast<Number>(centre + step);
  const auto below = static_cast<Number>(centre - step);
  parameter = above;
  std::vector<double> numerical = values();
  parameter = below;
  const std::vector<double> lower = values();
  parameter = centre;
  if (numerical.size() != analytic.size() || lower.size() != analytic.size()) {
    return testing::AssertionFailure() << "the lists differ in length";
  }

  double largest = 0;
  for (std::size_t i = 0; i < analytic.size(); ++i) {
    numerical[i] = (numerical[i] - lower[i]) / (static_cast<double>(above) - below);
    largest = std::max(largest, std::abs(numerical[i]));
  }
  // Name the worst point, so that a failure tells how far off the derivatives are.
  std::size_t worst = 0;
  double worstError = -1;
  for (std::size_t i = 0; i < analytic.size(); ++i) {
    const double error = std::abs(analytic[i] - numerical[i]);
    if (!(error <= worstError)) {
      worst = i;
      worstError = error;
    }
  }
  if (!analytic.empty() && !(worstError <= tolerance * largest + 1e-9)) {
    return testing::AssertionFailure()
           << "derivative " << worst << " is " << analytic[worst] << " but differences give "
           << numerical[worst] << " (the largest is " << largest << ": off by "
           << worstError / largest << " of it)";
  }
  return testing::AssertionSuccess();
}

}  // namespace talvex
