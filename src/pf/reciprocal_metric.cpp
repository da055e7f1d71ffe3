#include "pf/reciprocal_metric.h"

#include <cmath>
#include <limits>

namespace talvex {
namespace {

/// The products of the other space; nothing unless the metric is positive definite and fits `Real`.
std::optional<QuadraticProducts> invertMetric(const QuadraticProducts& g) {
  constexpr double kFlattest = 1e-10;  // squared volume, as a fraction of the right-angled cell's
  const Mat3 metric = metricTensor(g);
  const double determinant = DETER3(metric);
  if (!(g[0] > 0 && g[0] * g[1] > square(g[5]) && g[2] > 0 &&
        determinant > kFlattest * g[0] * g[1] * g[2])) {
    return std::nullopt;
  }
  QuadraticProducts inverse{};
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    const Vec3 row = VECPRD(metric[j], metric[k]) / determinant;
    if (!(row[i] < std::numeric_limits<Real>::max())) return std::nullopt;
    inverse[i] = row[i];
    inverse[3 + k] = row[j];
  }
  return inverse;
}

}  // namespace

std::optional<QuadraticProducts> RCTORM(const CellDimensions& cell) {
  QuadraticProducts direct{};
  for (int i = 0; i < 3; ++i) {
    if (!(cell.sides[i] > 0 && cell.angles[i] > 0 && cell.angles[i] < 180)) return std::nullopt;
    const double cosine = std::sin(RADIAN(90 - cell.angles[i]));  // exactly 0 for a right angle
    direct[i] = square(cell.sides[i]);
    direct[3 + i] = cell.sides[(i + 1) % 3] * cell.sides[(i + 2) % 3] * cosine;
  }
  return invertMetric(direct);
}

std::optional<CellDimensions> RMTORC(const QuadraticProducts& reciprocal) {
  const std::optional<QuadraticProducts> direct = invertMetric(reciprocal);
  if (!direct) return std::nullopt;
  const QuadraticProducts& g = *direct;
  CellDimensions cell;
  for (int i = 0; i < 3; ++i) {
    cell.sides[i] = std::sqrt(g[i]);
    cell.angles[i] = DEGREE(ARCCOS(g[3 + i] / std::sqrt(g[(i + 1) % 3] * g[(i + 2) % 3])));
  }
  return cell;
}

}  // namespace talvex
