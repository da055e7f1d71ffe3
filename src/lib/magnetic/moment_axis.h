#pragma once

#include <vector>

#include "lib/numerics/real.h"
#include "lib/numerics/vector3.h"

namespace talvex {

/// A unit vector in orthogonal axes, and its derivatives per degree.
struct PolarDirection {
  Vec3 unit;
  Vec3 byTheta;
  Vec3 byPhi;
};

/// The direction with these polar angles, in degrees.
PolarDirection SPHPOL(double theta, double phi);

/// An angle in degrees, brought above -180 and up to 180.
double withinHalfTurn(double degrees);

/// The directions that are left to a moment: all of space, a plane, a line or none.
class AllowedDirections {
 public:
  /// Allows only what is perpendicular to `normal`.
  void forbid(const Vec3& normal);

  /// Allows only what `matrix` leaves unchanged.
  void keepFixedBy(const Mat3& matrix);

  int dimension() const { return 3 - countOf(normals_); }

  /// The unit normal, when a plane is allowed.
  const Vec3& normal() const { return normals_.front(); }

  /// The allowed unit vector nearest to `v`; if none is nearer than another, the one nearest to x,
  /// y or z. Some direction must be allowed.
  Vec3 nearest(const Vec3& v) const;

 private:
  Vec3 projected(Vec3 v) const;

  std::vector<Vec3> normals_;  ///< orthonormal
};

/// The moment of an atom, or one of the two axes of its helix.
struct MomentAxis {
  Refinable theta;   ///< degrees from z, which lies along c
  Refinable phi;     ///< degrees about z from x, which lies along a*
  Refinable moment;  ///< Bohr magnetons
  /// Whether a card or the symmetry has settled each of the three.
  bool hasTheta = false, hasPhi = false, hasMoment = false;
  AllowedDirections allowed;

  PolarDirection direction() const { return SPHPOL(theta.value, phi.value); }
  bool turns() const { return theta.refined() || phi.refined(); }

  /// Sets the angles to those of a unit vector, with phi as near as can be to what it was.
  void pointAlong(const Vec3& unit);
};

}  // namespace talvex
