/*
 * Interpolates tabulated points by a cubic spline, by straight lines, or by one polynomial through
 * all of them. The spline takes two calls: SPLINE solves a tridiagonal system for the slope at
 * each point, and SPLINT builds a cubic from those slopes, so both need the same x and y. SPLINT
 * and the straight-line functions find their interval by binary search, which relies on ascending
 * x.
 */
#include "lib/numerics/interpolation.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// How far outside its points, as a fraction of the larger end, a spline still has a value.
constexpr double kSplineMargin = 1.0 / (1 << 19);

void requireAscending(std::span<const Real> x) {
  for (int i = 1; i < countOf(x); ++i) {
    // Equal neighbours are refused too, since their zero width would become a divisor; a NaN also
    // fails this test.
    if (x[i] > x[i - 1]) continue;
    std::ostringstream message;
    message << "\n  ERROR ** in SPLINE - X" << std::setw(3) << i + 1 << " out of order";
    throw RunStopped(message.str());
  }
}

/// The interval that holds `at`, by its left point; the nearest one when `at` lies outside.
int intervalOf(std::span<const Real> x, double at) {
  // Searching only the inner points keeps the result between 0 and count - 2, given at least two
  // points. For x = 0, 1, 2 it is 0 at -3, and 1 at both 1 and 5.
  return static_cast<int>(std::upper_bound(x.begin() + 1, x.end() - 1, at) - x.begin()) - 1;
}

/// One row of a tridiagonal system of equations.
struct BandRow {
  double left = 0;
  double middle = 0;
  double right = 0;
  double result = 0;
};

std::vector<double> solve(std::vector<BandRow> rows) {
  const int count = countOf(rows);
  for (int i = 1; i < count; ++i) {
    // Without pivoting, each reduced middle must stay non-zero. In a spline whose first widths are
    // a and b, row 1 starts with 2(a + b) and keeps a + b.
    const double multiple = rows[i].left / rows[i - 1].middle;
    rows[i].middle -= multiple * rows[i - 1].right;
    rows[i].result -= multiple * rows[i - 1].result;
  }
  std::vector<double> solution(count);
  double next = 0;
  for (int i = count - 1; i >= 0; --i) {
    next = solution[i] = (rows[i].result - rows[i].right * next) / rows[i].middle;
  }
  return solution;
}

/// The straight line between two neighbouring points.
struct Chord {
  double width = 0;
  double slope = 0;
};

/// The right-hand side of the condition that the two intervals at an end share one cubic.
double notAKnot(const Chord& outer, const Chord& inner) {
  const double both = outer.width + inner.width;
  // For y = x^2 at 0, 1, 2 this is (5 * 1 + 3) / 2 = 4, which the true slopes 0 and 2 satisfy as 1
  // * 0 + 2 * 2.
  return ((outer.width + 2 * both) * inner.width * outer.slope +
          square(outer.width) * inner.slope) /
         both;
}

std::vector<double> parabolaSlopes(const Chord& a, const Chord& b) {
  const double curvature = (b.slope - a.slope) / (a.width + b.width);
  return {a.slope - curvature * a.width, a.slope + curvature * a.width,
          b.slope + curvature * b.width};
}

}  // namespace

std::vector<double> SPLINE(std::span<const Real> x, std::span<const Real> y) {
  requireAscending(x);
  const int count = countOf(x);
  if (count < 2) return std::vector<double>(count);
  std::vector<Chord> chords;
  for (int i = 1; i < count; ++i) {
    const double width = static_cast<double>(x[i]) - x[i - 1];
    chords.push_back({width, (static_cast<double>(y[i]) - y[i - 1]) / width});
  }
  if (count == 2) return {chords[0].slope, chords[0].slope};
  // With three points both end conditions would concern the same two intervals, so a parabola
  // settles the slopes.
  if (count == 3) return parabolaSlopes(chords[0], chords[1]);

  std::vector<BandRow> rows;
  rows.push_back(
      {0, chords[1].width, chords[0].width + chords[1].width, notAKnot(chords[0], chords[1])});
  for (int i = 1; i < count - 1; ++i) {
    const Chord& before = chords[i - 1];
    const Chord& after = chords[i];
    // Equal second derivatives on both sides of the point give this row; each neighbour's slope is
    // weighted by the width of the opposite interval.
    rows.push_back({after.width, 2 * (before.width + after.width), before.width,
                    3 * (after.width * before.slope + before.width * after.slope)});
  }
  const Chord& outer = chords[count - 2];
  const Chord& inner = chords[count - 3];
  rows.push_back({outer.width + inner.width, inner.width, 0, notAKnot(outer, inner)});
  return solve(std::move(rows));
}

double SPLINT(std::span<const Real> x, std::span<const Real> y, std::span<const double> slopes,
              double at) {
  if (x.empty()) return 0;
  const double margin = kSplineMargin * std::max(std::abs(x.front()), std::abs(x.back()));
  // For x from 0 to 100 the margin is about 0.00019. The negated test also gives 0 for a NaN.
  if (!(at > x.front() - margin && at < x.back() + margin)) return 0;
  if (x.size() == 1) return y[0];

  const int i = intervalOf(x, at);
  const double width = static_cast<double>(x[i + 1]) - x[i];
  const double rise = static_cast<double>(y[i + 1]) - y[i];
  const double left = width * slopes[i];
  const double right = width * slopes[i + 1];
  const double t = (at - x[i]) / width;
  // At t = 0 this is y[i]; at t = 1 the slope terms cancel and leave y[i] + rise.
  return (((left + right - 2 * rise) * t + 3 * rise - 2 * left - right) * t + left) * t + y[i];
}

double ALNINT(std::span<const Real> x, std::span<const Real> y, double at) {
  if (x.size() < 2) return x.empty() ? 0 : y[0];
  const int i = intervalOf(x, at);
  const double width = static_cast<double>(x[i + 1]) - x[i];
  if (width == 0) return y[i + 1];
  // Outside the table this extends the line of the end interval.
  return ((x[i + 1] - at) * y[i] + (at - x[i]) * y[i + 1]) / width;
}

double ALNINTSlope(std::span<const Real> x, std::span<const Real> y, double at) {
  if (x.size() < 2) return 0;
  const int i = intervalOf(x, at);
  const double width = static_cast<double>(x[i + 1]) - x[i];
  return width == 0 ? 0 : (static_cast<double>(y[i + 1]) - y[i]) / width;
}

double TB02A(std::span<const Real> x, std::span<const Real> y, double at) {
  double sum = 0;
  for (int i = 0; i < countOf(x); ++i) {
    double term = y[i];
    for (int j = 0; j < countOf(x); ++j) {
      // The points may come in any order but must differ, or this divides by zero.
      if (j != i) term *= (at - x[j]) / (static_cast<double>(x[i]) - x[j]);
    }
    sum += term;
  }
  return sum;
}

double TB02ASlope(std::span<const Real> x, std::span<const Real> y, double at) {
  // Each basis polynomial is a product of factors; its slope sums the products that leave one out.
  double sum = 0;
  for (int i = 0; i < countOf(x); ++i) {
    double slope = 0;
    for (int left = 0; left < countOf(x); ++left) {
      if (left == i) continue;
      // The factor left out is linear in `at`, so it contributes its constant slope instead.
      double term = 1 / (static_cast<double>(x[i]) - x[left]);
      for (int j = 0; j < countOf(x); ++j) {
        if (j != i && j != left) term *= (at - x[j]) / (static_cast<double>(x[i]) - x[j]);
      }
      slope += term;
    }
    sum += y[i] * slope;
  }
  return sum;
}

}  // namespace talvex
