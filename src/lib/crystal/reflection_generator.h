#pragma once

#include <optional>
#include <vector>

#include "lib/crystal/asymmetric_unit.h"

namespace talvex {

struct GeneratedReflection {
  Vec3 indices;
  int multiplicity = 0;
};

/// A walk over the lattice points of an asymmetric unit, which must outlive it.
class ReflectionGenerators {
 public:
  /// The next reflection that the centring allows; nothing when all have been given.
  std::optional<GeneratedReflection> GENMUL();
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
  double phaseShift = 0;  ///< in turns
};

/// The distinct equivalents of `h`.
std::vector<EquivalentReflection> SYMREF(const SymmetryOperators& group, const Vec3& h);

/// The index of the vector in `list` that equals `v` to within 0.0001.
std::optional<int> EQVEC(const std::vector<Vec3>& list, const Vec3& v);

}  // namespace talvex
