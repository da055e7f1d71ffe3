/*
 * Finds the roots of a Legendre polynomial by Newton steps, whose last slope also yields the
 * quadrature weight.
 */
#include "lib/numerics/gauss_legendre.h"

#include <cmath>
#include <utility>

#include "lib/numerics/real.h"

namespace talvex {
namespace {

struct Legendre {
  double value = 0;
  double slope = 0;
};

Legendre legendre(int degree, double x) {
  double lower = 1;
  double value = x;
  for (int n = 1; n < degree; ++n) {
    lower = std::exchange(value, ((2 * n + 1) * x * value - n * lower) / (n + 1));
  }
  // The slope follows from the last two degrees; the division needs x strictly between -1 and 1.
  return {value, degree * (lower - x * value) / (1 - square(x))};
}

/// Newton's method, from Tricomi's estimate of the root that is `rank`th from the top.
QuadratureNode findNode(int points, int rank) {
  constexpr int kMaxSteps = 10;
  const double n = points;
  // For two points the top estimate is 0.5786, close to the root 0.5774.
  double x = (1 - (n - 1) / (8 * n * n * n)) * std::cos(kPi * (rank + 0.75) / (n + 0.5));
  Legendre polynomial;
  for (int i = 0; i < kMaxSteps; ++i) {
    polynomial = legendre(points, x);
    const double step = polynomial.value / polynomial.slope;
    x -= step;
    // The tolerance narrows towards 1, where the roots crowd together.
    if (std::abs(step) < 1e-10 * (1 - square(x))) break;
  }
  return {x, 2 / ((1 - square(x)) * square(polynomial.slope))};
}

}  // namespace

std::vector<QuadratureNode> gaussLegendreHalfRule(int points) {
  std::vector<QuadratureNode> nodes(points / 2);
  for (int rank = 0; rank < countOf(nodes); ++rank) nodes[rank] = findNode(points, rank);
  return nodes;
}

}  // namespace talvex
