#pragma once

#include <vector>

namespace talvex {

struct QuadratureNode {
  double abscissa = 0;
  double weight = 0;
};

/// The positive half of the Gauss-Legendre rule on [-1, 1] with an even number of `points`.
std::vector<QuadratureNode> gaussLegendreHalfRule(int points);

}  // namespace talvex
