/*
 * Marks which parts of an asymmetric unit's boundary count and by what divisor, and tests such
 * marks by counting equivalents. POLUNI passes one PolarAxes through markAxis for each axis in
 * turn, then through halveEdgesInMirrors. Some steps look at what earlier axes left there, so
 * their order matters. Edge k is where planes k+1 and k+2 meet, modulo 3.
 */
#include "lib/crystal/unit_boundary.h"

#include <string>
#include <utility>

#include "lib/crystal/group_structure.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

/// The index of the only edge of a unit of two planes.
constexpr int kWedgeEdge = 2;

bool isWedge(const AsymmetricUnit& unit) { return unit.planes.size() < 3; }

void markMirror(PolarAxes& marks, const AsymmetricUnit& unit, const SymmetryAxis& axis) {
  for (int j = 0; j < countOf(unit.planes); ++j) {
    // The product vanishes when the plane's normal runs along the axis, in either sense.
    if (VECPRD(unit.planes[j], axis.direct) == Vec3()) marks.planes[j] = PlaneMark::kMirror;
  }
}

/// A twofold axis in a plane turns one side of the plane into the other, edges included.
void markSplitPlane(PolarAxes& marks, const AsymmetricUnit& unit, int plane, const Vec3& axis) {
  marks.planes[plane] = PlaneMark::kSplit;
  marks.splits[plane] = VECPRD(unit.planes[plane], axis);
  if (isWedge(unit)) {
    marks.edges[kWedgeEdge].oneSense = true;
    return;
  }
  // These are the two edges in the plane: 1 and 2 for plane 0. The one on the positive side of the
  // split is dropped, unless the other is already gone, since that would leave neither.
  int dropped = (plane + 1) % 3, kept = (plane + 2) % 3;
  if (SCALPR(marks.splits[plane], unit.edges[dropped]) <= 0) std::swap(dropped, kept);
  if (marks.edges[kept].divisor != 0) marks.edges[dropped].divisor = 0;
}

/// An axis that turns one plane at an edge into the other leaves room for only one of them.
void dropPlaneAtEdge(PolarAxes& marks, const AsymmetricUnit& unit, int edge) {
  // Planes next and last meet at this edge. Plane next also holds edge last, so it goes if that
  // edge is already dropped; otherwise plane last goes, with its other edge. For edge 0 that is
  // plane 2 with edge 1.
  const int next = (edge + 1) % 3, last = (edge + 2) % 3;
  if (isWedge(unit) || marks.edges[last].divisor == 0) {
    marks.planes[next] = PlaneMark::kExcluded;
  } else {
    marks.planes[last] = PlaneMark::kExcluded;
    marks.edges[next].divisor = 0;
  }
}

void markAxisOnEdge(PolarAxes& marks, const AsymmetricUnit& unit, int edge,
                    const SymmetryAxis& axis, bool friedel) {
  EdgeMark& mark = marks.edges[edge];
  mark.divisor *= axis.order;
  double turn = kTwoPi / axis.order;  // the least by which the axis turns the unit
  if (isWedge(unit) && friedel && axis.order == 3) {
    mark.oneSense = true;
    turn /= 2;
  } else if (axis.improper) {
    // The edge of a wedge is a whole line, whose halves an inversion axis exchanges; with three
    // planes it is a half-line.
    mark.oneSense = isWedge(unit);
    // An inversion axis reverses its own direction, so only its even powers keep the edge.
    if (!friedel) mark.divisor /= 2;
    if (!friedel && !isWedge(unit)) turn *= 2;
  }
  // A fourfold axis turns by 90 degrees, so planes 90 degrees apart are images of each other,
  // while at 45 degrees both stay.
  if (axis.order > 2 && std::abs(turn - unit.dihedralAngles[edge]) <= 1e-4) {
    dropPlaneAtEdge(marks, unit, edge);
  }
}

void markAxis(PolarAxes& marks, const AsymmetricUnit& unit, const SymmetryAxis& axis,
              bool friedel) {
  if (axis.crossedByMirror) markMirror(marks, unit, axis);
  // A twofold inversion axis is just a mirror, and it is no rotation axis unless Friedel's law
  // adds a centre.
  if (!friedel && axis.improper && axis.order == 2) return;
  Vec3 direction = axis.reciprocal;
  // An axis is a line, so either direction may be the one that touches the unit.
  if (INBOX(unit, direction).kind == PlaceInUnit::kOutside) direction = -direction;
  const PlaceInUnit place = INBOX(unit, direction);
  if (place.kind == PlaceInUnit::kOnEdge) {
    markAxisOnEdge(marks, unit, place.index, axis, friedel);
  } else if (place.kind == PlaceInUnit::kOnPlane && axis.order == 2) {
    markSplitPlane(marks, unit, place.index, direction);
  } else if (place.kind != PlaceInUnit::kOutside) {
    stopRun("IN POLUNI - SYMMETRY AXIS " + field::eachF(axis.direct, 5, 1) +
            " INSIDE UNIT - OPERATOR NUMBER" + field::I(axis.op + 1, 4));
  }
}

void halveEdgesInMirrors(PolarAxes& marks, const AsymmetricUnit& unit) {
  if (unit.planes.size() < 2) return;
  for (int edge = isWedge(unit) ? kWedgeEdge : 0; edge < 3; ++edge) {
    if (marks.planes[(edge + 1) % 3] == PlaneMark::kMirror ||
        marks.planes[(edge + 2) % 3] == PlaneMark::kMirror) {
      // Doubled once even where two mirrors meet: a factor of 4 from a fourfold axis becomes 8,
      // not 16.
      marks.edges[edge].divisor *= 2;
    }
  }
}

void listMarks(const PolarAxes& marks, const AsymmetricUnit& unit, Listing& listing) {
  std::string line = " MARK :";
  for (const PlaneMark mark : marks.planes) line += field::I(static_cast<int>(mark), 5);
  line += field::X(4);
  for (const EdgeMark& mark : marks.edges) {
    line += field::I(mark.oneSense ? -mark.divisor : mark.divisor, 5);
  }
  listing.both(line);
  listing.both(" BSYM, EDGE :");
  listDiagnosticVectors(marks.splits, listing);
  listDiagnosticVectors(unit.edges, listing);
}

bool countsRightly(const AsymmetricUnit& unit, const LaueGroup& laue, const Vec3& h) {
  // Going through the group gives each distinct equivalent as often as it gives h itself.
  int repeats = 0, taken = 0, total = 0;
  for (const Mat3& element : laue.elements) {
    const Vec3 equivalent = h * element;
    const int multiplicity = MULBOX(unit, equivalent);
    repeats += equivalent == h;
    taken += multiplicity != 0;
    total += multiplicity;
  }
  // If 2 of 8 elements leave h as it is, there are 4 distinct equivalents, each met twice. Just
  // one of them is in the unit if taken is 2, and its multiplicity is 4 if the total is 8.
  return taken == repeats && total == laue.order();
}

}  // namespace

PolarAxes POLUNI(const AsymmetricUnit& unit, const LaueGroup& laue, Listing& listing) {
  PolarAxes marks;
  if (unit.planes.empty()) return marks;
  if (laue.axes.empty()) {
    const Vec3& plane = unit.planes[0];
    marks.planes[0] = PlaneMark::kSplitTwice;
    marks.splits[0] = INVENT(unit, plane, plane);
    marks.splits[1] = VECPRD(plane, marks.splits[0]);
    return marks;
  }
  for (const SymmetryAxis& axis : laue.axes) markAxis(marks, unit, axis, laue.friedel);
  // This waits for all the axes, because a later one may still mark a mirror beside an edge.
  halveEdgesInMirrors(marks, unit);
  if (BINDIG(listing.diagnosticLevel, kSymmetryDiagnostics)) listMarks(marks, unit, listing);
  return marks;
}

void checkMultiplicities(const AsymmetricUnit& unit, const LaueGroup& laue) {
  constexpr int kReach = 4;  // enough for a reflection on every part of the boundary
  for (int h = -kReach; h <= kReach; ++h) {
    for (int k = -kReach; k <= kReach; ++k) {
      for (int l = -kReach; l <= kReach; ++l) {
        const Vec3 indices(h, k, l);
        if (INBOX(unit, indices).kind == PlaceInUnit::kOutside) continue;
        if (countsRightly(unit, laue, indices)) continue;
        stopOnProgramError("in SYMUNI - wrong multiplicity for reflection" +
                           field::eachF(indices, 5, 0));
      }
    }
  }
}

void listDiagnosticVectors(std::span<const Vec3> vectors, Listing& listing) {
  for (const Vec3& vector : vectors) listing.both(" " + field::eachF(vector, 8, 2));
}

}  // namespace talvex
