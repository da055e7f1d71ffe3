/*
 * Generates the reflections of an asymmetric unit one by one up to a limit of sin theta/lambda,
 * and finds the absences and equivalents of single reflections. SETGEN builds the grid: stepsOf
 * chooses three steps, coverSphere sets how far to walk along each, and PRMTIV finds the lattice
 * points that whole steps miss. GENMUL then walks the grid row by row and filters its points,
 * while startRow prepares each row. The position is kept in the object, so each call goes on where
 * the last one ended.
 */
#include "lib/crystal/reflection_generator.h"

#include <algorithm>
#include <string>
#include <utility>

#include "lib/crystal/group_structure.h"
#include "lib/crystal/unit_boundary.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

/// A full list of reflections takes a grid of at most a tenth of this.
constexpr double kMaxGridPoints = 6e7;
/// Below this 1/d^2 (sin(theta)/lambda = 0.0001) lies only the origin.
constexpr double kOriginRadiusSquared = 4e-8;
/// Keeps a reflection that lies on the limit to within the precision of a stored number.
constexpr double kLimitMargin = 1 + 2e-7;

// For whole steps the size of this determinant is the number of lattice points per cell that they
// span. Steps (1, 1, 0), (-1, 1, 0) and (0, 0, 1) give 2. The sign tells their handedness.
double volumeOf(const std::array<Vec3, 3>& steps) { return DETER3({steps[0], steps[1], steps[2]}); }

std::array<Vec3, 3> stepsOf(const AsymmetricUnit& unit) {
  const std::vector<Vec3>& planes = unit.planes;
  std::array<Vec3, 3> steps = unit.edges;
  if (planes.empty()) {
    steps = Mat3::identity();
  } else if (planes.size() == 1) {
    steps[2] = planes[0];
    steps[0] = INVENT(unit, planes[0], planes[0]);
    steps[1] = INVENT(unit, planes[0], steps[0]);
  } else if (planes.size() == 2) {
    steps[0] = INVENT(unit, planes[0], steps[2]);
    steps[1] = INVENT(unit, planes[1], steps[2]);
  }
  // The volume later serves as a divisor and a count, so it must be positive. Swapping the first
  // two steps is harmless because coverSphere bounds both or neither.
  if (volumeOf(steps) < 0) std::swap(steps[0], steps[1]);
  return steps;
}

/// Sets how far the walk goes along each step: both ways, unless the unit bounds that direction.
void coverSphere(ReflectionGrid& grid, const AsymmetricUnit& unit, const CellShape& direct,
                 double limit, Listing& listing) {
  const std::size_t planes = unit.planes.size();
  const std::array<bool, 3> bounded = {planes >= 2, planes >= 2, planes % 2 == 1};
  const double copies = volumeOf(grid.steps);
  double points = copies;
  Vec3 start;
  std::array<Vec3, 3> limitVectors;
  for (int k = 0; k < 3; ++k) {
    const Vec3 normal = VECPRD(grid.steps[(k + 1) % 3], grid.steps[(k + 2) % 3]);
    const double reach = 2 * limit * VCTMOD(direct, normal);
    // A point's count of steps along k is its product with normal, divided by copies, and 1/d is
    // at most 2 * limit. With a = 10, unit steps in a rectangular cell and a limit of 0.5, reach
    // is 10 and most is 11. The extra step leaves room for the offsets, which lie a fraction of a
    // step further on.
    const double most = std::floor(reach / copies) + 1;
    points *= bounded[k] ? most + 1 : 2 * most + 1;
    // Put this way round, the test also stops on a NaN. It has to come before most is turned into
    // an integer.
    if (!(points <= kMaxGridPoints)) {
      stopRun("far too many reflections for this cell up to sin theta/lambda" +
              field::G(limit, 12, 4));
    }
    grid.last[k] = truncated(most);
    grid.first[k] = bounded[k] ? 0 : -grid.last[k];
    start += grid.first[k] * grid.steps[k];
    limitVectors[k] = normal / reach;
  }
  if (!BINDIG(listing.diagnosticLevel, kSymmetryDiagnostics)) return;
  listing.both(" STEP,PT,VECEND :");
  listDiagnosticVectors(grid.steps, listing);
  listDiagnosticVectors(std::array{start - grid.steps[0], start, start}, listing);
  listDiagnosticVectors(limitVectors, listing);
}

/// The point that lies so many parts along each step, where `copies` parts make a step.
Vec3 pointAt(const std::array<Vec3, 3>& steps, const Vec3& parts, int copies) {
  return parts * Mat3(steps[0], steps[1], steps[2]) / copies;
}

/// Completes `parts`, in its first `free` components, to the first lattice point that there is.
Vec3 latticePointFrom(const std::array<Vec3, 3>& steps, Vec3 parts, int free, int copies) {
  // The first component varies fastest. With one free component there are just `copies`
  // candidates, with two their square.
  for (int n = 0; n < (free == 1 ? copies : copies * copies); ++n) {
    parts[0] = n % copies;
    if (free == 2) parts[1] = n / copies;
    const Vec3 point = pointAt(steps, parts, copies);
    if (isWhole(point, 0)) return parts;
  }
  stopOnProgramError("in PRMTIV - the steps do not make a lattice");
}

/// The lattice points in the cell that the steps span. One vector leads through those in the plane
/// of the first two steps, and another from each layer to the next.
std::vector<Vec3> PRMTIV(const std::array<Vec3, 3>& steps, Listing& listing) {
  const int copies = rounded(volumeOf(steps));
  if (copies == 1) return {Vec3()};
  Vec3 normal = VECPRD(steps[0], steps[1]);
  // The common factor of the normal is the number of lattice points per mesh of the first two
  // steps. For (1, 1, 0) and (-1, 1, 0) the normal (0, 0, 2) gives 2.
  const int perLayer = FCTOR(normal);
  const int layers = copies / perLayer;
  // The parts are counted in 1/copies of a step, so `layers` parts are 1/perLayer of the second
  // step, and `perLayer` parts below are 1/layers of the third. In the example above, the search
  // ends at parts (1, 1, 0), the point (0, 1, 0).
  const Vec3 along = perLayer > 1 ? latticePointFrom(steps, Vec3(0, layers, 0), 1, copies) : Vec3();
  const Vec3 up = layers > 1 ? latticePointFrom(steps, Vec3(0, 0, perLayer), 2, copies) : Vec3();
  std::vector<Vec3> offsets;
  for (int n = 0; n < copies; ++n) {
    Vec3 parts = (n % perLayer) * along + (n / perLayer) * up;
    // Folding each part into 0 up to copies keeps the offset inside the cell; the ranges of
    // coverSphere that start at 0 rely on this.
    for (double& part : parts) part = std::fmod(part, copies);
    offsets.push_back(pointAt(steps, parts, copies));
  }
  if (BINDIG(listing.diagnosticLevel, kSymmetryDiagnostics)) {
    std::string line = " M,L,NP,NPRIM,STEP:" + field::I(perLayer, 5) + field::I(layers, 5) +
                       field::I(copies, 5) + field::X(5);
    for (const double multiple :
         {along[0] / layers, along[1] / layers, up[0] / perLayer, up[1] / perLayer}) {
      line += field::I(truncated(multiple), 3);
    }
    listing.both(line);
    listDiagnosticVectors(steps, listing);
  }
  return offsets;
}

}  // namespace

ReflectionGenerators SETGEN(const AsymmetricUnit& unit, const SymmetryOperators& group,
                            const CellParameters& cell, double limit, const CardSection& cards,
                            Listing& listing) {
  if (limit == 0) {
    const std::optional<double> given = ONCARD(cards, 'I', "SMAX");
    if (!given) {
      ERRMES(listing, Message::kNeed, Action::kCount,
             "max sin theta/lambda to generate hkl values");
    }
    limit = given.value_or(0);
  }
  // A missing SMAX has left the limit at 0, so it ends here as a negative limit does, before a
  // grid is built.
  if (limit <= 0) return {};
  ReflectionGrid grid;
  grid.steps = stepsOf(unit);
  coverSphere(grid, unit, cell.direct, limit, listing);
  grid.offsets = PRMTIV(grid.steps, listing);
  return {unit, group, cell.reciprocal, limit, std::move(grid)};
}

ReflectionGenerators::ReflectionGenerators(const AsymmetricUnit& unit,
                                           const SymmetryOperators& group,
                                           const CellShape& reciprocal, double limit,
                                           ReflectionGrid grid)
    : unit_(unit),
      group_(group),
      reciprocal_(reciprocal),
      radiusSquared_(square(2 * limit * kLimitMargin)),
      grid_(std::move(grid)) {}

// Turns the running number rowsDone_ into a row, a layer and an offset, with the row varying
// fastest. With 3 rows and 2 layers, number 7 is row 1 of layer 0 at offset 1. Once the offsets
// run out the number stays put, so later calls return false as well.
bool ReflectionGenerators::startRow() {
  const int rows = grid_.last[1] - grid_.first[1] + 1;
  const int layers = grid_.last[2] - grid_.first[2] + 1;
  const int copy = rowsDone_ / (rows * layers);
  if (copy == countOf(grid_.offsets)) return false;
  rowOrigin_ = grid_.offsets[copy] + (grid_.first[1] + rowsDone_ % rows) * grid_.steps[1] +
               (grid_.first[2] + rowsDone_ / rows % layers) * grid_.steps[2];
  ++rowsDone_;

  // Along a row 1/d^2 is a parabola.
  const Vec3& step = grid_.steps[0];
  const double stepSquared = SCLPRD(reciprocal_, step, step);
  const double nearest = -SCLPRD(reciprocal_, rowOrigin_, step) / stepSquared;
  const double room = radiusSquared_ - SCLPRD(reciprocal_, rowOrigin_, rowOrigin_);
  // A row that misses the sphere makes the sum negative; taking 0 instead leaves a point or two
  // near the closest approach, which GENMUL rejects by length. For a row through the origin with
  // stepSquared 0.01 and radius squared 1, the half chord is 10 steps.
  const double halfChord = std::sqrt(std::max(square(nearest) + room / stepSquared, 0.0));
  nextInRow_ = std::max(grid_.first[0], truncated(std::floor(nearest - halfChord)));
  lastInRow_ = std::min(grid_.last[0], truncated(std::ceil(nearest + halfChord)));
  return true;
}

std::optional<GeneratedReflection> ReflectionGenerators::GENMUL() {
  do {
    while (nextInRow_ <= lastInRow_) {
      // Adding to zero turns an index of -0 into 0.
      const Vec3 h = Vec3() + rowOrigin_ + nextInRow_++ * grid_.steps[0];
      const double lengthSquared = SCLPRD(reciprocal_, h, h);
      // The lower bound drops the origin itself, and the negated form drops a NaN length too.
      if (!(lengthSquared >= kOriginRadiusSquared && lengthSquared <= radiusSquared_)) continue;
      const int multiplicity = MULBOX(unit_, h);
      if (multiplicity != 0 && !LATABS(group_, h)) return GeneratedReflection{h, multiplicity};
    }
  } while (startRow());
  return std::nullopt;
}

std::optional<Vec3> ReflectionGenerators::GETGEN() {
  const std::optional<GeneratedReflection> reflection = GENMUL();
  return reflection ? std::optional(reflection->indices) : std::nullopt;
}

// A reflection is absent if an operator carries it onto itself, or onto its opposite in a centric
// group, with a phase shift that is not a whole number of turns. For a translation of (0, 1/2, 0)
// that keeps 0 3 0 in place, the phase is 1.5 and the reflection is absent; 0 4 0 gives 2 and is
// present.
bool ISPABS(const SymmetryOperators& group, const Vec3& h) {
  for (int op = 1; op < group.keptCount(); ++op) {
    const Vec3 image = ROTSYM::inverseReflection(group, op, h);
    if (!GMSAME(image, h, 0.001) && !(group.centric && GMSAME(-image, h, 0.001))) continue;
    // The added 0.01 lifts a phase such as 1.9999 over the whole number, so that rounding does not
    // leave a fraction near 1.
    const double phase = std::abs(SCALPR(group.operators[op].translation, h)) + 0.01;
    if (phase - std::floor(phase) > 0.1) return true;
  }
  return false;
}

std::vector<EquivalentReflection> SYMREF(const SymmetryOperators& group, const Vec3& h) {
  std::vector<EquivalentReflection> equivalents;
  std::vector<Vec3> seen;
  for (const double sign : {1.0, -1.0}) {
    if (sign < 0 && !group.centric) break;
    for (int op = 0; op < group.keptCount(); ++op) {
      const Vec3 indices = ROTSYM::reflection(group, op, sign * h);
      // Both lists grow together, so a new vector gets the index that equals the size of
      // equivalents, and a lower index means a repeat. The phase of the first operator to reach a
      // vector is the one kept.
      if (EQVEC(seen, indices, group.fullCount()) < countOf(equivalents)) continue;
      equivalents.push_back({indices, SCALPR(indices, group.operators[op].translation)});
    }
  }
  return equivalents;
}

// Gives the index of v, adding it if it is new. A known vector is found even in a full list; with
// a limit of 4, the fifth distinct one ends the run.
int EQVEC(std::vector<Vec3>& list, const Vec3& v, int limit) {
  if (const std::optional<int> known = EQVEC(list, v)) return *known;
  if (countOf(list) >= limit) {
    std::string message = " ERROR ** more than" + field::I(limit, 3) +
                          "equivalent vectors formed - vectors so far are";
    for (const Vec3& entry : list) {
      message += "\n ";
      for (const double component : entry) message += field::E(component, 12, 5);
    }
    throw RunStopped(message);
  }
  list.push_back(v);
  return countOf(list) - 1;
}

std::optional<int> EQVEC(const std::vector<Vec3>& list, const Vec3& v) {
  for (int i = 0; i < countOf(list); ++i) {
    if (GMSAME(list[i], v, 1e-4)) return i;
  }
  return std::nullopt;
}

}  // namespace talvex
