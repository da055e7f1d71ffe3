#pragma once

#include <array>
#include <string>
#include <vector>

#include "lib/crystal/crystal.h"
#include "pf/peak_position.h"

namespace talvex {

struct LCard;

/// A factor on an intensity, and the derivative of its logarithm with respect to its parameter.
struct Correction {
  double factor = 1;
  double relativeDerivative = 0;
};

/// The monochromator of an X-ray source.
struct MonochromatorParameters {
  Refinable twoTheta;  ///< in degrees
};

/// Lorentz and polarisation factors of laboratory X-rays.
class TTHMLX {
 public:
  explicit TTHMLX(const MonochromatorParameters& monochromator);

  struct Value : Correction {
    double logSlope =
        0;  ///< the derivative of the logarithm of the factor by the angle, per degree
  };

  /// At a scattering angle in degrees; the factor is 0 outside 0 to 180.
  Value at(double twoTheta) const;

  /// Reads and lists an L TTHM card.
  static void read(const LCard& card, SourceType source, MonochromatorParameters& monochromator,
                   Listing& listing);
  static void listDefault(Listing& listing);
  static std::string newCard(const std::string& head, const MonochromatorParameters& monochromator);

 private:
  double cosSquared_;  ///< of the monochromator's 2 theta
  double sinDouble_;   ///< sine of twice that angle
};

/// Of one phase in one source.
struct PreferredOrientation {
  int type = 0;  ///< only type 1 corrects
  Refinable coefficient{1};
  Vec3 axis{0, 0, 1};
};

namespace PREFOR {
/// The March-Dollase factor, averaged over the equivalents of `h`.
Correction correction(const PreferredOrientation& texture, const Crystal& crystal, const Vec3& h);
}  // namespace PREFOR

/// Of one phase in one source.
struct ExtinctionCorrection {
  int type = 0;
  Refinable coefficient;  ///< block size in microns
};

/// Only these sources are corrected for extinction.
inline bool isNeutron(SourceType source) {
  return source == SourceType::kTimeOfFlight || source == SourceType::kNeutron;
}

namespace EXCRPR {
struct Result : Correction {
  double relativeByModulus = 0;  ///< derivative of the logarithm with respect to |F|
};
/// Extinction of a neutron reflection with nuclear structure factor `modulus`.
Result correction(const ExtinctionCorrection& extinction, SourceType source, double wavelength,
                  double reciprocalVolume, double modulus);
}  // namespace EXCRPR

/// Of one source.
struct AbsorptionCorrection {
  enum class Type { kNone, kFormula, kTable };

  Type type = Type::kNone;
  std::array<Refinable, 2> coefficients;  ///< a and b of a + b lambda
  std::vector<Real> arguments;
  std::vector<Real> factors;
};

namespace ABCRPR {
struct Result {
  double factor = 1;
  std::array<double, 2> relativeDerivatives{};
  /// d ln(factor) / d(argument) of a table: by 2 theta, or by the wavelength in time of flight.
  double relativeByArgument = 0;
};
/// Absorption of one reflection.
Result correction(const AbsorptionCorrection& absorption, SourceType source,
                  const PeakCentre& centre, Terminal& terminal);
}  // namespace ABCRPR

}  // namespace talvex
