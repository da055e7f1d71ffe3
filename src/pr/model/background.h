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
  std::vector<Refinable> values;  ///< coefficients, or the background at the abscissae
  std::vector<Real> abscissae;
};

namespace BACKPR {
/// The background at `x`. Its derivatives are added to `byVariable`.
double value(const BackgroundModel& background, const Instrument& instrument, double x,
             std::span<double> byVariable);
}  // namespace BACKPR

}  // namespace talvex
