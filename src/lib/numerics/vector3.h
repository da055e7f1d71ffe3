#pragma once

#include <array>
#include <cmath>

namespace talvex {

/// A position, a direction or the indices of a reflection.
struct Vec3 : std::array<double, 3> {
  constexpr Vec3() : Vec3(0, 0, 0) {}
  constexpr Vec3(double x, double y, double z) : std::array<double, 3>{x, y, z} {}
};

/// A 3 x 3 matrix, held by rows: `m[row][column]`.
struct Mat3 : std::array<Vec3, 3> {
  constexpr Mat3() : Mat3({}, {}, {}) {}
  constexpr Mat3(const Vec3& top, const Vec3& middle, const Vec3& bottom)
      : std::array<Vec3, 3>{top, middle, bottom} {}

  static constexpr Mat3 identity() { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }
};

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
constexpr Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
constexpr Vec3 operator*(double s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
constexpr Vec3 operator/(const Vec3& a, double s) { return {a[0] / s, a[1] / s, a[2] / s}; }
constexpr Vec3 operator-(const Vec3& a) { return Vec3() - a; }
constexpr Vec3& operator+=(Vec3& a, const Vec3& b) { return a = a + b; }
constexpr Vec3& operator-=(Vec3& a, const Vec3& b) { return a = a - b; }

/// Cartesian scalar product.
constexpr double SCALPR(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// Cartesian vector product.
constexpr Vec3 VECPRD(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// Makes `v` a unit vector and returns its length; a vanishing vector stays and gives 0.
inline double UNIVEC(Vec3& v) {
  const double squared = SCALPR(v, v);
  if (squared < 1e-7) return 0;
  const double length = std::sqrt(squared);
  v = v / length;
  return length;
}

/// Matrix times column vector.
constexpr Vec3 operator*(const Mat3& m, const Vec3& v) {
  return {SCALPR(m[0], v), SCALPR(m[1], v), SCALPR(m[2], v)};
}
/// Row vector times matrix.
constexpr Vec3 operator*(const Vec3& v, const Mat3& m) {
  return v[0] * m[0] + v[1] * m[1] + v[2] * m[2];
}
constexpr Mat3 operator*(const Mat3& a, const Mat3& b) { return {a[0] * b, a[1] * b, a[2] * b}; }
constexpr Mat3 operator*(double s, const Mat3& m) { return {s * m[0], s * m[1], s * m[2]}; }
constexpr Mat3 operator-(const Mat3& m) { return {-m[0], -m[1], -m[2]}; }
constexpr Mat3 operator-(const Mat3& a, const Mat3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

/// The transpose.
constexpr Mat3 TRANSQ(const Mat3& m) {
  return {{m[0][0], m[1][0], m[2][0]}, {m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]}};
}

/// The determinant.
constexpr double DETER3(const Mat3& m) { return SCALPR(m[0], VECPRD(m[1], m[2])); }

/// True when no two corresponding elements differ by more than `tolerance`.
inline bool GMSAME(const Vec3& a, const Vec3& b, double tolerance) {
  return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
         std::abs(a[2] - b[2]) <= tolerance;
}
inline bool GMSAME(const Mat3& a, const Mat3& b, double tolerance) {
  return GMSAME(a[0], b[0], tolerance) && GMSAME(a[1], b[1], tolerance) &&
         GMSAME(a[2], b[2], tolerance);
}

}  // namespace talvex
