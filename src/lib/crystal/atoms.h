#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/crystal/cell.h"

namespace talvex {

inline constexpr int kMaxAtoms = 350;
inline constexpr int kMaxAnisotropicAtoms = 50;

/// exp(-(b11 h^2 + b22 k^2 + b33 l^2 + 2 b23 kl + 2 b13 hl + 2 b12 hk)).
struct AnisoTempFactor {
  /// The types of T card. Any other number means Bij.
  enum Convention {
    kFromIsotropic = 0,
    kWithCosines = 1,  ///< obsolete
    kBij = 2,
    kUij = 3,
    kDoubledCrossTerms = 4,
    kBeta = 5,
  };

  std::array<Refinable, 6> beta;
  int type = kBij;  ///< the convention of the user's T card
};

struct Atom {
  std::string name;
  std::array<Refinable, 3> coordinates;
  Refinable isotropicB;
  Refinable occupancy;
  std::optional<AnisoTempFactor> anisotropic;
  int factor = 0;                        ///< index among the phase's scattering-factor labels
  int scatteringVariable = kNotRefined;  ///< of that factor's multiplier for the first source
  SiteSymmetry site;
  int multiplicity = 1;               ///< atoms of this site in the cell
  double fractionalMultiplicity = 1;  ///< that over `SymmetryOperators::fullCount()`

  Vec3 position() const {
    return {coordinates[0].value, coordinates[1].value, coordinates[2].value};
  }
};

/// The index of the atom with this name.
std::optional<int> IATOM(const std::vector<Atom>& atoms, std::string_view name);

/// The anisotropic temperature factor of an atom for reflection `h`; 1 if it has none.
double ANITF(const Atom& atom, const Vec3& h);

/// The factor that turns beta number `term` into the user's convention, with the cell as it is now.
double CONATF(const AnisoTempFactor& set, int term, const CellParameters& cell);

}  // namespace talvex
