#pragma once

#include <array>
#include <optional>
#include <vector>

#include "lib/crystal/asymmetric_unit.h"

namespace talvex {

struct GeneratedReflection {
  Vec3 indices;
  int multiplicity = 0;
};

/// Three lattice vectors that follow the edges of a unit. Where they do not reach every lattice
/// point, shifted copies of their grid hold the rest.
struct ReflectionGrid {
  std::array<Vec3, 3> steps;   ///< right-handed
  std::vector<Vec3> offsets;   ///< the origin of each copy
  std::array<int, 3> first{};  ///< the range of multiples of each step that covers the sphere
  std::array<int, 3> last{};
};

/// A walk over the lattice points of an asymmetric unit, row by row along the first step.
class ReflectionGenerators {
 public:
  /// A walk that finds nothing.
  ReflectionGenerators() = default;

  ReflectionGenerators(const AsymmetricUnit& unit, const SymmetryOperators& group,
                       const CellShape& reciprocal, double limit, ReflectionGrid grid);

  /// The next reflection that the centring allows; nothing when all have been given.
  std::optional<GeneratedReflection> GENMUL();

  /// The same without the multiplicity.
  std::optional<Vec3> GETGEN();

 private:
  /// Moves on to the part of the next row that lies in the sphere; false after the last row.
  bool startRow();

  AsymmetricUnit unit_;
  SymmetryOperators group_;
  CellShape reciprocal_;
  double radiusSquared_ = 0;  ///< the largest 1/d^2
  ReflectionGrid grid_;
  int rowsDone_ = 0;
  Vec3 rowOrigin_;
  int nextInRow_ = 0;
  int lastInRow_ = -1;
};

/// Starts a walk up to sin(theta)/lambda = `limit`, or to the SMAX of the I cards when that is 0.
/// A limit that holds far more reflections than any list could stops the run.
ReflectionGenerators SETGEN(const AsymmetricUnit& unit, const SymmetryOperators& group,
                            const CellParameters& cell, double limit, const CardSection& cards,
                            Listing& listing);

/// Is `h` absent because of a screw axis or a glide plane?
bool ISPABS(const SymmetryOperators& group, const Vec3& h);

struct EquivalentReflection {
  Vec3 indices;
  double phaseShift = 0;  ///< of its structure factor from that of `h`, in turns
};

/// The distinct equivalents of `h`.
std::vector<EquivalentReflection> SYMREF(const SymmetryOperators& group, const Vec3& h);

/// The index of the vector in `list` that equals `v` to within 0.0001.
std::optional<int> EQVEC(const std::vector<Vec3>& list, const Vec3& v);

/// The same, but a new vector is appended. More than `limit` stop the run.
int EQVEC(std::vector<Vec3>& list, const Vec3& v, int limit);

}  // namespace talvex
