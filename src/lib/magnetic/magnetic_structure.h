#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "lib/magnetic/magnetic_symmetry.h"
#include "lib/magnetic/moment_axis.h"
#include "lib/magnetic/propagation_vector.h"

namespace talvex {

inline constexpr int kMaxMagneticAtoms = 30;
inline constexpr int kMaxSublattices = 4;

/// A pair of a Q PSI card.
struct GivenPhase {
  SignedOperator op;
  Real degrees = 0;
};

/// One term of an atom's magnetic structure factor.
struct MomentImage {
  int op = 0;  ///< index in `MagneticSymmetry::operators`
  int sublattice = 0;
  double weight = 0;  ///< how many atoms of the cell it stands for
};

struct MagneticAtom {
  int atom = 0;                    ///< index among the crystal's atoms
  std::optional<int> formFactor;   ///< index among the phase's scattering-factor labels
  std::array<MomentAxis, 2> axes;  ///< the second is the minor axis of a helix
  std::vector<GivenPhase> givenPhases;
  /// For each sublattice of a modulated structure, the operator that its phase refers to.
  std::vector<std::optional<SignedOperator>> phaseOperators;
  std::array<Refinable, kMaxSublattices> phases;  ///< psi in degrees, by sublattice
  std::vector<MomentImage> images;
};

/// All that the Q cards say of a phase. Without a crystal structure it has just the propagation
/// vector.
struct MagneticStructure {
  MagneticType type = MagneticType::kANTI;
  PropagationVectors propagation;
  MagneticSymmetry symmetry;
  std::vector<MagneticAtom> atoms;

  bool isFerromagnetic() const { return LOGMAG(type).ferromagnetic; }
  bool isModulated() const { return LOGMAG(type).modulated; }
  bool isHelical() const { return LOGMAG(type).helical; }
  int axisCount() const { return isHelical() ? 2 : 1; }

  bool refinesAngles() const {
    return std::ranges::any_of(atoms, [](const MagneticAtom& atom) {
      return atom.axes[0].turns() || atom.axes[1].turns();
    });
  }

  /// The index in `atoms` of the crystal's atom with index `atom`, if that has a moment.
  std::optional<int> magneticIndex(int atom) const {
    const auto found = std::ranges::find(atoms, atom, &MagneticAtom::atom);
    if (found == atoms.end()) return std::nullopt;
    return static_cast<int>(found - atoms.begin());
  }
};

/// The species of the magnetic parameters of an atom.
namespace family {
constexpr int thetaSpecies(int axis) { return kFirstMomentAngle + 2 * axis; }
constexpr int phiSpecies(int axis) { return thetaSpecies(axis) + 1; }
constexpr int momentSpecies(int axis) { return kFirstMoment + axis; }
}  // namespace family

/// The parameter of a magnetic atom, `const` or not, that has one of those species.
template <class Moment>
auto& magneticParameter(Moment& atom, int species) {
  using namespace family;
  if (species < kFirstMomentAngle) return atom.phases[species - kFirstSublatticePhase];
  if (species >= kFirstMoment) return atom.axes[species - kFirstMoment].moment;
  const int axis = (species - kFirstMomentAngle) / 2;
  return species == thetaSpecies(axis) ? atom.axes[axis].theta : atom.axes[axis].phi;
}

}  // namespace talvex
