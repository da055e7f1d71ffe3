#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lib/crystal/symmetry.h"
#include "lib/lsq/requests.h"
#include "lib/lsq/shifts.h"

namespace talvex {

/// Where an operator sends k: to an arm of the star, or to minus that arm.
struct Arm {
  int index = 0;
  bool reversed = false;
};

/// The propagation vector k of a phase, and how the symmetry acted on it at the start of the run.
struct PropagationVectors {
  std::array<Refinable, 3> components;  ///< in reciprocal-lattice units
  bool isZero = true;
  bool isIntegral = true;
  bool minusSeparate = false;  ///< -k is not equivalent to k, so G + k and G - k never coincide
  std::vector<Vec3> star;      ///< k first; each arm stands for its negative too
  std::vector<Arm> arms;       ///< by operator

  Vec3 k() const { return {components[0].value, components[1].value, components[2].value}; }
  int satelliteCount() const { return countOf(star) * (minusSeparate ? 2 : 1); }

  /// Does the operator send k to a vector equivalent to k or to -k?
  bool keptBy(int op) const { return arms[op].index == 0; }

  /// The rotation of such an operator, negated if need be so that it does not reverse k.
  Mat3 rotationKeepingK(const SymmetryOperators& group, int op) const {
    return arms[op].reversed ? -group.operators[op].rotation : group.operators[op].rotation;
  }
};

/// The index of the first vector of `list` that differs from `v` by a reciprocal-lattice vector.
std::optional<int> EQRLV(const SymmetryOperators& group, const std::vector<Vec3>& list,
                         const Vec3& v);

/// Classifies k, and finds and lists its group and its star.
PropagationVectors PROPER(const SymmetryOperators& group, const Vec3& k, Listing& listing);

/// The same, also handing over the arms of the star.
PropagationVectors PROPERS(const SymmetryOperators& group, const Vec3& k, std::vector<Vec3>& star,
                           Listing& listing);

/// The propagation vector as three parameters of its phase.
namespace PROPAG {
/// Reads the Q PROP card of a phase without a structure, if it has one.
std::optional<PropagationVectors> read(const CardSection& cards, const SymmetryOperators& group,
                                       Listing& listing);

/// Keeps k on its symmetry point, line or plane, for which alone the multiplicities of the
/// satellites hold. The phase is numbered from 1, as in a code.
void relate(const PropagationVectors& propagation, const SymmetryOperators& group, int phase,
            FixAndConstraintLists& requests);

/// Shifts the component that the code names, and returns how far k moved.
Vec3 shift(PropagationVectors& propagation, ShiftControl& shift);

/// The new form of a Q PROP card; any other card comes back as it is.
std::string newCard(const PropagationVectors& propagation, const Card& old);
}  // namespace PROPAG

}  // namespace talvex
