#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/derivative_check.h"
#include "support/peak_bench.h"

namespace talvex {

/// Compares the derivative of the bench's peak with respect to each of its coefficients that is
/// not 0 (0 switches a part of the shape off) with the differences of the values as that
/// coefficient moves. `sample(quantity)` gives quantity(PeakValue) at the points to compare, from
/// the peak as last prepared; `tolerance` is a fraction of the largest derivative.
template <class Sample>
void expectCoefficientDerivatives(PeakBench& bench, const Sample& sample, double tolerance) {
  const ShapeDeclaration declaration = bench.shape->declare();
  ASSERT_EQ(declaration.parameters.size(), bench.table.parameters.size());
  for (int i = 0; i < countOf(declaration.parameters); ++i) {
    std::vector<Refinable>& coefficients = bench.table.parameters[i].coefficients;
    ASSERT_EQ(declaration.parameters[i].coefficientCount, countOf(coefficients));
    for (int j = 0; j < countOf(coefficients); ++j) {
      if (coefficients[j].value == 0) continue;
      bench.prepare();
      const double chain = bench.prepared.parameters.byCoefficient[i][j];
      const std::vector<double> analytic =
          sample([&](const PeakValue& at) { return at.byParameter[i] * chain; });
      const auto recalculated = [&] {
        bench.prepare();
        return sample([](const PeakValue& at) { return at.value; });
      };
      EXPECT_TRUE(matchesDifferences(analytic, coefficients[j].value,
                                     1e-4 * std::abs(coefficients[j].value), recalculated,
                                     tolerance))
          << declaration.parameters[i].word << " " << j + 1;
    }
  }
}

}  // namespace talvex
