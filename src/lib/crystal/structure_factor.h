#pragma once

#include <vector>

#include "lib/crystal/crystal.h"

namespace talvex {

/// A nuclear structure factor with its derivatives, by slot: the variable's index less that of the
/// phase's first atom variable.
struct NuclearSfResults {
  Complex value;
  double modulus = 0;
  /// d|F| / d(sin(theta)/lambda)^2, through the scattering factors and temperature factors: how
  /// |F| follows the cell.
  double modulusBySSquared = 0;
  std::vector<Complex> derivatives;
  std::vector<double> modulusDerivatives;
};

/// The structure factor of `h` as `source` sees it.
Complex FCALC(const Crystal& crystal, int source, const Vec3& h);

/// The same with its derivatives with respect to the phase's atom variables; all zero for a
/// reflection that the lattice forbids. `results` is passed in so that its storage is used again.
void LFCALC(const Crystal& crystal, int source, const Vec3& h, VariableRange atomVariables,
            NuclearSfResults& results);

/// Do the two sources see every scattering factor of the crystal alike? Then LFCALC gives them the
/// same results, but for the derivatives by the scattering factors, which only source 1 carries.
bool sameScattering(const FormFactorTables& factors, int source, int other);

/// Makes the results that LFCALC gave for source 1 into those of a later source that sees the same
/// scattering factors.
void dropScatteringDerivatives(const Crystal& crystal, VariableRange atomVariables,
                               NuclearSfResults& results);

}  // namespace talvex
