/*
 * Converts a moment's direction between polar angles in degrees and a unit vector, and confines it
 * to what symmetry allows. Forbidden directions collect as orthonormal normals; nearest() projects
 * a vector off them, and pointAlong() stores the result as angles again.
 */
#include "lib/magnetic/moment_axis.h"

#include <cmath>

#include "lib/numerics/small_numerics.h"

namespace talvex {

PolarDirection SPHPOL(double theta, double phi) {
  const double sinTheta = std::sin(RADIAN(theta)), cosTheta = std::cos(RADIAN(theta));
  const double sinPhi = std::sin(RADIAN(phi)), cosPhi = std::cos(RADIAN(phi));
  return {{sinTheta * cosPhi, sinTheta * sinPhi, cosTheta},
          kRadiansPerDegree * Vec3(cosTheta * cosPhi, cosTheta * sinPhi, -sinTheta),
          kRadiansPerDegree * Vec3(-sinTheta * sinPhi, sinTheta * cosPhi, 0)};
}

double withinHalfTurn(double degrees) { return RANGE(degrees, 180, -180); }

Vec3 AllowedDirections::projected(Vec3 v) const {
  for (const Vec3& normal : normals_) v -= SCALPR(normal, v) * normal;
  return v;
}

void AllowedDirections::forbid(const Vec3& normal) {
  // Generous, because a rotation on a Q NSYM card may be given to two decimals.
  constexpr double kNegligible = 0.02;
  Vec3 fresh = projected(normal);
  if (dimension() > 0 && UNIVEC(fresh) > kNegligible) normals_.push_back(fresh);
}

void AllowedDirections::keepFixedBy(const Mat3& matrix) {
  // A vector v is unchanged when (matrix - 1)v = 0, so each row is a normal: a twofold axis along
  // z gives (-2, 0, 0), (0, -2, 0) and a zero row, which leaves only z.
  for (const Vec3& row : matrix - Mat3::identity()) forbid(row);
}

Vec3 AllowedDirections::nearest(const Vec3& v) const {
  constexpr double kRoundingError = 1e-6;
  for (const Vec3& wanted : {v, Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
    Vec3 direction = projected(wanted);
    if (UNIVEC(direction) == 0) continue;
    for (double& component : direction) {
      if (std::abs(component) < kRoundingError) component = 0;
    }
    return direction;
  }
  return v;
}

void MomentAxis::pointAlong(const Vec3& unit) {
  const double across = std::hypot(unit[0], unit[1]);
  double polar = DEGREE(std::atan2(across, unit[2]));
  double azimuth = across == 0 ? phi.value : DEGREE(std::atan2(unit[1], unit[0]));
  // The pair (-theta, phi + 180) is the same direction, so the form with phi within 90 degrees of
  // the old one is taken: from phi = 170, an azimuth of -20 becomes 160 with theta negated.
  if (std::cos(RADIAN(azimuth - phi.value)) < 0) {
    polar = -polar;
    azimuth += 180;
  }
  theta.value = static_cast<Real>(polar);
  phi.value = static_cast<Real>(withinHalfTurn(azimuth));
}

}  // namespace talvex
