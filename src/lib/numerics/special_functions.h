#pragma once

#include "lib/numerics/matrix.h"

namespace talvex {

/// The complementary error function (Abramowitz and Stegun, 7.1.28).
double ERFNC(double x);

/// The complex error function w(z) = exp(-z^2) erfc(-iz) at x + i|y| (Gautschi, 1970).
Complex WERF(double x, double y);

struct VoigtValue {
  double value = 0;
  double byX = 0;
  double bySigma = 0;
  double byGamma = 0;
};

/// The Voigt profile of unit area, for a Gaussian of standard deviation `sigma` and a Lorentzian
/// of full width `gamma`, with its derivatives.
VoigtValue VOIGT(double x, double sigma, double gamma);

}  // namespace talvex
