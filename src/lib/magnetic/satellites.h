#pragma once

#include <optional>
#include <vector>

#include "lib/crystal/crystal.h"
#include "lib/crystal/reflection_generator.h"
#include "lib/magnetic/propagation_vector.h"

namespace talvex {

/// The symmetry that makes satellites equivalent: the rotations that keep k, and their asymmetric
/// unit. It stands beside the crystal's own group and unit, which never change.
struct ConfigurationalSymmetry {
  SymmetryOperators group;
  AsymmetricUnit unit;
  bool reduced = false;  ///< it is not simply the crystal's
};

/// Finds the configurational symmetry, and lists its unit if that is a new one.
ConfigurationalSymmetry SUBSYM(const Crystal& crystal, const PropagationVectors& propagation,
                               const CardSection& cards, Listing& listing);

/// Notes in the listing that the satellites are done and the full symmetry holds again.
void SYMBAK(const ConfigurationalSymmetry& symmetry, Listing& listing);

/// Each satellite of the asymmetric unit up to sin(theta)/lambda = `limit`, once, with its
/// multiplicity.
std::vector<GeneratedReflection> GENMAG(const ConfigurationalSymmetry& symmetry,
                                        const CellParameters& cell, const Vec3& k, double limit,
                                        const CardSection& cards, Listing& listing);

/// The satellite sign of `h`: -1 at G - k, +1 at G + k, and 0 at G when k is zero. Nothing when
/// `h` is absent as a magnetic reflection.
std::optional<int> MAGABS(const SymmetryOperators& group, const PropagationVectors& propagation,
                          const Vec3& h);

/// G + sign k itself, for indices that are close to it.
Vec3 exactSatellite(const Vec3& h, int satelliteSign, const Vec3& k);

/// The derivatives of 1/d^2 of a reflection with respect to the components of k.
Vec3 PROPDR(const CellParameters& cell, const Vec3& h, int satelliteSign);

}  // namespace talvex
