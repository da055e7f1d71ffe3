#pragma once

#include <span>
#include <vector>

#include "lib/crystal/crystal.h"
#include "lib/magnetic/magnetic_structure.h"

namespace talvex {

/// The magnetic term of an intensity: the squared interaction vector Q, averaged over the domains.
struct MagneticSfResults {
  double meanSquare = 0;
  /// Half the derivatives of that, by slot as in `NuclearSfResults`.
  std::vector<double> derivativeTerms;
};

/// The magnetic term of `h` as `source` sees it; 0 if `h` is absent as a magnetic reflection.
/// `listing` takes the diagnostics.
double FMCALC(const Crystal& crystal, const MagneticStructure& structure, int source, const Vec3& h,
              Listing& listing);

/// The magnetic term of `h` for `crystal` with each of the reciprocal cells `cells` in turn in
/// place of its own. The sums over the moments' images, which the cell does not change, are formed
/// once.
std::vector<double> FMCALC(const Crystal& crystal, std::span<const CellShape> cells,
                           const MagneticStructure& structure, int source, const Vec3& h);

/// The same with its derivatives with respect to the phase's atom variables. `results` is passed in
/// so that its storage is used again.
void LMCALC(const Crystal& crystal, const MagneticStructure& structure, int source, const Vec3& h,
            VariableRange atomVariables, MagneticSfResults& results, Listing& listing);

}  // namespace talvex
