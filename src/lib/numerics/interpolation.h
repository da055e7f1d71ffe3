#pragma once

#include <span>
#include <vector>

#include "lib/numerics/real.h"

namespace talvex {

/// The slopes at the points of the not-a-knot cubic spline through them (for three points the
/// parabola, for two the line). Abscissae that do not ascend stop the run.
std::vector<double> SPLINE(std::span<const Real> x, std::span<const Real> y);

/// The value at `at` of the spline with those slopes; 0 outside the points.
double SPLINT(std::span<const Real> x, std::span<const Real> y, std::span<const double> slopes,
              double at);

/// Straight lines through the points, continued beyond both ends.
double ALNINT(std::span<const Real> x, std::span<const Real> y, double at);

/// The slope of the line that ALNINT takes at `at`.
double ALNINTSlope(std::span<const Real> x, std::span<const Real> y, double at);

/// The Lagrange polynomial through all the points.
double TB02A(std::span<const Real> x, std::span<const Real> y, double at);

/// Its derivative at `at`.
double TB02ASlope(std::span<const Real> x, std::span<const Real> y, double at);

}  // namespace talvex
