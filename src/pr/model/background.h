#pragma once

#include <span>
#include <vector>

#include "pf/instrument.h"

namespace talvex {

/// The background of one source.
struct BackgroundModel {
  /// The number on the first L BACK card.
  enum class Type {
    kSpline = -2,
    kFixedLines = -1,
    kNone = 0,
    kPolynomial = 1,
    kChebyshevFirstKind = 2,
    kChebyshevSecondKind = 3,
    kCosineSeries = 4,
    kRefinedLines = 5,
  };

  Type type = Type::kNone;
  /// The coefficients of a series, or the refinable background at the abscissae.
  std::vector<Refinable> values;
  std::vector<Real> abscissae;
  std::vector<Real> fixedLevels;  ///< the background at the abscissae of the two negative types
  std::vector<double> slopes;     ///< of the spline at its points
  std::vector<int> cardEnds;      ///< for each L BACK card, one past the last of its values

  bool isSeries() const { return type >= Type::kPolynomial && type <= Type::kCosineSeries; }
  bool isFixed() const { return type < Type::kNone; }
};

namespace BACKPR {
/// The background at `x`. Its derivatives are added to `byVariable`.
double value(const BackgroundModel& background, const Instrument& instrument, double x,
             std::span<double> byVariable);
}  // namespace BACKPR

}  // namespace talvex
