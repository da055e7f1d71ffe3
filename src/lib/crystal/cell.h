#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "lib/crystal/symmetry.h"
#include "lib/numerics/matrix.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {

enum class Space { kDirect, kReciprocal };

/// The two ways to describe a cell.
enum class GivenAs { kProducts, kSidesAndAngles };

/// Cell parameters and quadratic products share one numbering: three sides, then three angles.
inline constexpr int kFirstAngle = 3;
inline constexpr std::array<std::string_view, 6> kCellParameterNames = {"  a  ", "  b  ", "  c  ",
                                                                        "alpha", " beta", "gamma"};
inline constexpr std::string_view kProductLetters = "ABCDEF";
/// The two axes of each quadratic product.
inline constexpr std::array<std::array<int, 2>, 6> kAxesOfProduct = {
    {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {2, 0}, {0, 1}}};

/// The metric tensor's six terms A to F: a^2, b^2, c^2, bc cos(alpha), ac cos(beta), ab cos(gamma).
using QuadraticProducts = std::array<double, 6>;

constexpr Mat3 metricTensor(const QuadraticProducts& g) {
  return {{g[0], g[5], g[4]}, {g[5], g[1], g[3]}, {g[4], g[3], g[2]}};
}

/// The cell in one of the two spaces.
struct CellShape {
  Vec3 side;
  Vec3 cosine;
  Vec3 sine;
  double volume = 0;
  QuadraticProducts products{};
  Mat3 toOrthogonal;  ///< times lattice components gives Cartesian ones: x along a*, z along c

  /// Cell parameter `i`: a side, or an angle in degrees.
  double parameter(int i) const {
    return i < kFirstAngle ? side[i]
                           : DEGREE(std::atan2(sine[i - kFirstAngle], cosine[i - kFirstAngle]));
  }

  /// The two sides of quadratic product `i` multiplied: a^2, b^2, c^2, bc, ac or ab.
  double sideProduct(int i) const {
    return i < kFirstAngle ? square(side[i]) : side[(i + 1) % 3] * side[(i + 2) % 3];
  }
};

/// The esds of the direct cell; 0 where there is none.
struct CellEsds {
  std::array<double, 6> parameters{};  ///< angles in degrees
  QuadraticProducts products{};
};

struct CellParameters {
  CellShape direct;
  CellShape reciprocal;
  /// A* to F* as the least squares sees them. RECELL brings both shapes into line after a shift.
  std::array<Refinable, 6> refined;

  /// What symmetry demands of A to F, and of A* to F*. On oblique axes the two differ.
  RelationChains directRelations{6};
  RelationChains reciprocalRelations{6};

  std::optional<CellEsds> cardEsds;     ///< from a "C SD" card
  bool esdsAsProducts = false;          ///< that card was "C SD PROD"
  std::optional<CellEsds> refinedEsds;  ///< from the latest cycle that shifted the cell

  /// Symmetry alone gives parameter `i` its value: an angle of 90 or 120 degrees.
  bool isSetBySymmetry(int i) const;

  const CellShape& in(Space space) const { return space == Space::kDirect ? direct : reciprocal; }
};

/// Reads the C cards, imposes the symmetry on them and lists the cell.
CellParameters RECIP(const CardSection& cards, const SymmetryOperators& group, Listing& listing);

/// Derives one cell from the other. A cell that cannot exist stops the run.
void deriveCell(CellParameters& cell, Space derived, GivenAs given, Listing& listing);

/// Derives one cell from the other and lists both.
void RECELL(CellParameters& cell, Space derived, GivenAs given, Listing& listing);

/// The derivatives of 1/d^2 with respect to A* to F*.
inline QuadraticProducts CELDER(const Vec3& h) {
  return {h[0] * h[0], h[1] * h[1], h[2] * h[2], 2 * h[1] * h[2], 2 * h[0] * h[2], 2 * h[0] * h[1]};
}

/// The scalar product of two vectors of one space.
inline double SCLPRD(const CellShape& cell, const Vec3& u, const Vec3& v) {
  const QuadraticProducts& g = cell.products;
  return g[0] * u[0] * v[0] + g[1] * u[1] * v[1] + g[2] * u[2] * v[2] +
         g[3] * (u[1] * v[2] + u[2] * v[1]) + g[4] * (u[0] * v[2] + u[2] * v[0]) +
         g[5] * (u[0] * v[1] + u[1] * v[0]);
}

/// The length of a vector; in reciprocal space, d* = 1/d.
inline double VCTMOD(const CellShape& cell, const Vec3& v) { return std::sqrt(SCLPRD(cell, v, v)); }

/// In radians, the angle between two reciprocal vectors, or the angle of the wedge between the
/// planes that two direct vectors are normal to (the supplement of the angle between them).
inline double ANGRAD(const CellParameters& cell, Space space, const Vec3& u, const Vec3& v) {
  const CellShape& shape = cell.in(space);
  const double cosine = SCLPRD(shape, u, v) / (VCTMOD(shape, u) * VCTMOD(shape, v));
  return ARCCOS(space == Space::kDirect ? -cosine : cosine);
}

/// Between lattice components and Cartesian axes.
namespace ORTHO {
inline Vec3 toOrthogonal(const CellParameters& cell, Space from, const Vec3& v) {
  return cell.in(from).toOrthogonal * v;
}
inline Vec3 fromOrthogonal(const CellParameters& cell, Space to, const Vec3& v) {
  return v * (to == Space::kDirect ? cell.reciprocal : cell.direct).toOrthogonal;
}
}  // namespace ORTHO

/// Element (i, j) is the derivative of direct product j with respect to reciprocal product i.
Matrix CELMAT(const CellParameters& cell);

/// Element (i, j) is the derivative of direct product j with respect to cell parameter i.
Matrix CELLMA(const CellParameters& cell);

/// The esds on a "C SD" card.
namespace RECISD {
/// Takes the card's numbers as they stand.
void read(CellParameters& cell, const Card& card, Listing& listing);
/// Passes the esds on to tied parameters and to the cell's other description.
void complete(CellParameters& cell, Listing& listing);
}  // namespace RECISD

/// The esds that the cell now has: the refinement's, and the card's for what that did not move.
CellEsds currentEsds(const CellParameters& cell);

/// Lists the refined lattice constants with their esds.
void CELSDP(const CellParameters& cell, Listing& listing);

/// The new form of a plain C card or a "C SD" card.
std::string CELNEW(const CellParameters& cell, const Card& old);

}  // namespace talvex
