/*
 * Computes one cell from the other, direct from reciprocal or the reverse, and completes both
 * descriptions. deriveCell first makes the source cell's sides, cosines and products agree and
 * stops the run if they describe no solid. It then finds the sines, the other cell's angles, the
 * volume and the other cell's sides, each from the results before it. RECELL adds the listing. The
 * derivative matrices read the direct cell as it stands, so a derivation must come first.
 */
#include "lib/crystal/cell.h"

#include <algorithm>

#include "lib/crystal/cell_listing.h"
#include "lib/io/characters.h"

namespace talvex {
namespace {

/// Below this square of volume over abc, the three axes are taken to lie in one plane.
constexpr double kFlattestCell = 1e-8;
/// Bounds on a side that keep every quadratic product well inside the range of a `Real`.
constexpr double kShortestSide = 1e-10;
constexpr double kLongestSide = 1e10;

/// Stops the run, naming the parameters from `first` to `last` as the user gave or refines them.
[[noreturn]] void stopOnImpossibleCell(GivenAs given, int first, int last) {
  std::string names;
  for (int i = first; i <= last; ++i) {
    names += ' ';
    names += given == GivenAs::kProducts ? std::string{kProductLetters[i], '*'}
                                         : std::string(withoutOuterBlanks(kCellParameterNames[i]));
  }
  stopRun(given == GivenAs::kProducts
              ? "refinement has diverged: no cell is possible with the shifted" + names
              : "no cell is possible with the \"C\" card's" + names);
}

// Sides come first because D to F are divided by them: A = B = 100 and F = -50 give sides of 10
// and a cosine of -0.5. The negated tests also stop the run on a NaN.
void sidesAndCosinesFromProducts(CellShape& shape, Listing& listing) {
  for (int i = 0; i < 3; ++i) {
    if (!(shape.products[i] > 0)) {
      ERRIN2(listing, i + 1, Action::kPrint, "Cell side", "has negative square - set to 0");
      stopOnImpossibleCell(GivenAs::kProducts, i, i);
    }
    shape.side[i] = std::sqrt(shape.products[i]);
  }
  for (int i = kFirstAngle; i < 6; ++i) {
    const double cosine = shape.products[i] / shape.sideProduct(i);
    if (!(std::abs(cosine) <= 1)) {
      ERRIN2(listing, i - kFirstAngle + 1, Action::kPrint, "Cell angle",
             "has cosine of modulus > 1 - set to 1");
      stopOnImpossibleCell(GivenAs::kProducts, i, i);
    }
    shape.cosine[i - kFirstAngle] = cosine;
  }
}

void productsFromSidesAndCosines(CellShape& shape) {
  for (int i = 0; i < 6; ++i) {
    shape.products[i] =
        shape.sideProduct(i) * (i < kFirstAngle ? 1 : shape.cosine[i - kFirstAngle]);
  }
}

void stopUnlessPossible(const CellShape& shape, GivenAs given) {
  const Vec3& cosine = shape.cosine;
  for (int i = 0; i < 3; ++i) {
    if (!(shape.side[i] > kShortestSide && shape.side[i] < kLongestSide)) {
      stopOnImpossibleCell(given, i, i);
    }
    if (!(std::abs(cosine[i]) < 1)) stopOnImpossibleCell(given, kFirstAngle + i, kFirstAngle + i);
  }
  // The left side is the square of volume over abc. Three right angles give 1; three of 120
  // degrees give 1 - 0.75 - 0.25 = 0, a flat cell with no volume for deriveCell to divide by.
  if (!(1 - SCALPR(cosine, cosine) + 2 * cosine[0] * cosine[1] * cosine[2] > kFlattestCell)) {
    stopOnImpossibleCell(given, kFirstAngle, 5);
  }
}

/// Builds the matrices that take each space to Cartesian axes.
void ORTHG(CellParameters& cell) {
  // The triples are the axes in Cartesian components, which TRANSQ turns into columns. Each matrix
  // is the inverse of the other's transpose, and ORTHO::fromOrthogonal relies on that.
  CellShape& d = cell.direct;
  CellShape& r = cell.reciprocal;
  d.toOrthogonal =
      TRANSQ({d.side[0] * Vec3(d.sine[1] * r.sine[2], -d.sine[1] * r.cosine[2], d.cosine[1]),
              d.side[1] * Vec3(0, d.sine[0], d.cosine[0]), d.side[2] * Vec3(0, 0, 1)});
  r.toOrthogonal =
      TRANSQ({r.side[0] * Vec3(1, 0, 0), r.side[1] * Vec3(r.cosine[2], r.sine[2], 0),
              r.side[2] * Vec3(r.cosine[1], -r.sine[1] * d.cosine[0], r.sine[1] * d.sine[0])});
}

}  // namespace

bool CellParameters::isSetBySymmetry(int i) const {
  if (directRelations.isFixed(i)) return true;
  const int head = directRelations.head(i);
  const auto [j, k] = kAxesOfProduct[i];
  // An angle in one chain with the squares of both its axes has a constant cosine: A = B and F =
  // -A/2 give -0.5, or 120 degrees. Angles tied only to each other stay free.
  return i >= kFirstAngle && directRelations.head(j) == head && directRelations.head(k) == head;
}

void deriveCell(CellParameters& cell, Space derived, GivenAs given, Listing& listing) {
  CellShape& to = derived == Space::kDirect ? cell.direct : cell.reciprocal;
  CellShape& from = derived == Space::kDirect ? cell.reciprocal : cell.direct;
  if (given == GivenAs::kProducts) sidesAndCosinesFromProducts(from, listing);
  stopUnlessPossible(from, given);
  if (given == GivenAs::kSidesAndAngles) productsFromSidesAndCosines(from);

  for (int i = 0; i < 3; ++i) from.sine[i] = SINCOS(from.cosine[i], "RECELL");
  for (int i = 0; i < 3; ++i) {
    const auto [j, k] = kAxesOfProduct[kFirstAngle + i];
    // Angles of 90, 90 and 120 degrees give the third one (0 * 0 + 0.5) / (1 * 1) = 0.5, or 60
    // degrees.
    to.cosine[i] =
        (from.cosine[j] * from.cosine[k] - from.cosine[i]) / (from.sine[j] * from.sine[k]);
    to.sine[i] = SINCOS(to.cosine[i], "RECELL");
  }
  from.volume =
      from.side[0] * from.side[1] * from.side[2] * to.sine[0] * from.sine[1] * from.sine[2];
  to.volume = 1 / from.volume;
  for (int i = 0; i < 3; ++i) {
    // Sides 10, 10, 20 with those angles have volume 1732, so the first derived side is 200 / 1732
    // = 0.1155.
    to.side[i] = from.sideProduct(kFirstAngle + i) * from.sine[i] / from.volume;
  }
  productsFromSidesAndCosines(to);
  ORTHG(cell);
  // The least squares works on A* to F*, so these are copied whichever cell was derived.
  for (int i = 0; i < 6; ++i) {
    cell.refined[i].value = static_cast<Real>(cell.reciprocal.products[i]);
  }
}

void RECELL(CellParameters& cell, Space derived, GivenAs given, Listing& listing) {
  deriveCell(cell, derived, given, listing);
  listCell(cell, derived, given, listing);
}

Matrix CELMAT(const CellParameters& cell) {
  // The direct metric G is the inverse of the reciprocal one, so dG = -G dG* G; and each of D*, E*
  // and F* stands twice in G*.
  const Mat3 g = metricTensor(cell.direct.products);
  Matrix derivatives(6, 6);
  for (int i = 0; i < 6; ++i) {
    const auto [p, q] = kAxesOfProduct[i];
    for (int j = 0; j < 6; ++j) {
      const auto [m, n] = kAxesOfProduct[j];
      derivatives(i, j) = -g[m][p] * g[q][n] - (p == q ? 0 : g[m][q] * g[p][n]);
    }
  }
  return derivatives;
}

Matrix CELLMA(const CellParameters& cell) {
  const CellShape& shape = cell.direct;
  Matrix derivatives(6, 6);
  for (int j = 0; j < 6; ++j) {
    // A square names its axis twice, so a = 10 collects 10 + 10 = 20, the slope 2a.
    for (const int axis : kAxesOfProduct[j]) {
      derivatives(axis, j) += shape.products[j] / shape.side[axis];
    }
    if (j >= kFirstAngle) {
      // RADIAN turns the slope per radian into one per degree, the unit of the angles.
      derivatives(j, j) = -RADIAN(shape.sideProduct(j) * shape.sine[j - kFirstAngle]);
    }
  }
  return derivatives;
}

}  // namespace talvex
