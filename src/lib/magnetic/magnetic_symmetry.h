#pragma once

#include <optional>
#include <vector>

#include "lib/crystal/cell.h"
#include "lib/magnetic/propagation_vector.h"

namespace talvex {

/// The word on the Q STYP card. Without one the structure is taken as ANTI.
enum class MagneticType { kFERO, kFERA, kHELI, kAMOD, kANTI };

/// What follows from the type.
struct TypeLogicals {
  bool ferromagnetic = false;  ///< every atom of a site has the same moment
  bool modulated = false;      ///< the atoms of a site form sublattices, each with its own phase
  bool helical = false;        ///< a moment has a major and a minor axis
};

/// Tells what follows from the type.
constexpr TypeLogicals LOGMAG(MagneticType type) {
  using enum MagneticType;
  return {type == kFERO || type == kFERA, type == kHELI || type == kAMOD, type == kHELI};
}

/// What the Q MSYM and Q NSYM cards say of one operator.
struct GivenOperator {
  std::optional<int> sign;  ///< -1 with time reversal, +1 without
  bool inverted = false;    ///< the sign is that of the operator combined with the inversion
  std::optional<Mat3> spinRotation;
};

/// By operator; the identity's place holds the centre of symmetry.
using GivenSymmetry = std::vector<GivenOperator>;

/// Records the time-reversal sign of the operator with this signed number.
void MAGSYMS(GivenSymmetry& given, const SymmetryOperators& group, int number, double value,
             Listing& listing);

/// Records an explicit spin rotation; number -1 is the centre of symmetry.
void MAGSYMR(GivenSymmetry& given, int number, const Mat3& rotation, Listing& listing);

/// An operator as it acts on moments. The atom at x + L has the moment
///     u cos(2 pi k.L + psi) + v sin(2 pi k.L + psi),
/// and the image at `rotation` x + `translation` has the same with u and v turned by `spin`.
struct MagneticOperator {
  SignedOperator op;
  Mat3 rotation = Mat3::identity();
  /// Not reduced to one cell, since the moments differ from cell to cell.
  Vec3 translation;
  Mat3 spin = Mat3::identity();  ///< in orthogonal axes
  int timeReversal = 1;
  bool negatesPhase = false;      ///< psi
  bool negatesMinorAxis = false;  ///< v
  SignedOperator coset;           ///< its representative; the identity within the magnetic group

  bool inMagneticGroup() const { return coset == SignedOperator(); }
};

struct MagneticSymmetry {
  /// Every operator that keeps k (of a ferromagnet, every one), the inverted ones too, with the
  /// identity first.
  std::vector<MagneticOperator> operators;
  /// The crystal operators that lead to the domains, whose intensities are averaged.
  std::vector<int> domains;
};

/// Closes the magnetic group, gives every operator its spin rotation, and lists the result.
MagneticSymmetry MAGSYM(MagneticType type, const GivenSymmetry& given,
                        const SymmetryOperators& group, const CellParameters& cell,
                        const PropagationVectors& propagation, Listing& listing);

/// The product of two operators, ignoring lattice translations.
inline SignedOperator productOf(const SymmetryOperators& group, SignedOperator a,
                                SignedOperator b) {
  return {group.product[a.index][b.index], a.inverted != b.inverted};
}

}  // namespace talvex
