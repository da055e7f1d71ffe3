/*
 * Builds the region of reciprocal space that holds one reflection of each equivalent set, and
 * folds reflections into it. SYMUNI starts from the typical indices, finds the unit around them,
 * lists its planes and then settles which parts of the boundary belong. INBOX tells where a
 * reflection lies by its products with the planes, and MULBOX combines that place with the
 * boundary marks into a multiplicity. ASUNIT tries one equivalent after another until MULBOX gives
 * something other than zero.
 */
#include "lib/crystal/asymmetric_unit.h"

#include <algorithm>

#include "lib/crystal/symmetry_listing.h"
#include "lib/crystal/unit_boundary.h"
#include "lib/crystal/unit_search.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

// Compared with the product plane . h and not with a distance, so the same indices scaled up leave
// the band sooner.
constexpr double kOnPlaneTolerance = 0.001;
constexpr double kOnLineTolerance = 1e-4;

/// Lists the planes of the unit.
void UNITID(const AsymmetricUnit& unit, Listing& listing) {
  if (unit.planes.empty()) return MESS(listing, 1, "No symmetrical equivalents");
  MESS(listing, 1, "Asymmetric unit has" + field::I(countOf(unit.planes), 3) + " plane(s):");
  for (const Vec3& plane : unit.planes) listing.line(field::X(13) + PRIPLN(plane));
}

int multiplicityOnPlane(const AsymmetricUnit& unit, int plane, const Vec3& h) {
  const int n = unit.laueOrder;
  const PlaneMark mark = unit.boundary.planes[plane];
  if (mark == PlaneMark::kExcluded) return 0;
  if (mark == PlaneMark::kGeneral) return n;
  if (mark == PlaneMark::kMirror) return n / 2;
  // The sign of this product picks the side that belongs. Points on the dividing line are kept by
  // the twofold axis, so kSplit halves them; kSplitTwice instead divides the line itself by the
  // second vector.
  const double side = SCALPR(h, unit.boundary.splits[plane]);
  if (std::abs(side) > kOnLineTolerance) return side > 0 ? n : 0;
  if (mark == PlaneMark::kSplit) return n / 2;
  return SCALPR(h, unit.boundary.splits[1]) >= 0 ? n : 0;
}

int multiplicityOnEdge(const AsymmetricUnit& unit, int edge, const Vec3& h) {
  const EdgeMark& mark = unit.boundary.edges[edge];
  // The zero divisor must be caught here, before the division below. With order 12 and divisor 4,
  // an edge reflection counts 3.
  if (mark.divisor == 0 || (mark.oneSense && SCALPR(h, unit.edges[edge]) < 0)) return 0;
  return unit.laueOrder / mark.divisor;
}

/// Two independent lattice vectors that lie in a plane.
std::array<Vec3, 2> vectorsIn(const Vec3& plane) {
  const auto zeros = std::ranges::count(plane, 0.0);
  // With three zeros the search below would find no nonzero component and run past index 0.
  if (zeros == 3) stopOnProgramError("zero vector given to INVENT");
  int i = 2;  // the component that is unlike the other two, if there is one
  while ((plane[i] == 0) != (zeros == 1)) --i;
  // For (1,-1,0) the lone zero gives i=2, j=0, k=1, and so the vectors (0,0,1) and (1,1,0), both
  // at right angles to the plane's normal.
  const int j = (i + 1) % 3, k = (i + 2) % 3;
  Vec3 first, second;
  if (zeros == 2) {
    first[j] = second[k] = 1;
    return {first, second};
  }
  first[i] = zeros == 1 ? 1 : -plane[j];
  first[j] = plane[i];
  second[j] = -plane[k];
  second[k] = plane[j];
  return {first, second};
}

}  // namespace

Vec3 INPUTU(const CardSection& cards, Listing& listing) {
  Vec3 typical(13, 11, 10);
  if (const std::vector<Card>& given = cards.group('U'); !given.empty()) {
    // The first U card decides and later ones are ignored. Reading ends at the first index that is
    // not ok, and the rest keep their defaults: 5 and 3 alone give 5 3 10.
    CardReader reader = given[0].from(2);
    for (int i = 0; i < 3; ++i) {
      const Item<double> index = reader.RDREAL();
      if (index.faulty()) {
        ERRIN2(listing, i + 1, Action::kCount, "reading index number", "on U card", given[0].text);
      }
      if (!index.ok()) break;
      // Indices are whole numbers; the search must use the ones that the listing shows.
      typical[i] = truncated(index.value);
    }
  }
  // A zero index is no fault in itself: 1 0 0 is general in P 31 2 1. The search refuses, naming
  // them, indices that lie on a plane bounding its unit, as those that symmetry keeps in place do.
  std::string line = "Indices";
  for (const double index : typical) line += field::I(static_cast<int>(index), 4);
  MESS(listing, 1, line + " to be used for typical reflection inside asymmetric unit");
  return typical;
}

AsymmetricUnit SYMUNI(const CardSection& cards, const SymmetryOperators& group,
                      const CellParameters& cell, Listing& listing) {
  const LaueGroup laue = laueGroupOf(group);
  AsymmetricUnit unit = findUnit(laue, cell, INPUTU(cards, listing));
  UNITID(unit, listing);
  // Until this is set, the default marks count every plane and edge in full, so MULBOX must not be
  // relied on earlier.
  unit.boundary = POLUNI(unit, laue, listing);
  checkMultiplicities(unit, laue);
  return unit;
}

std::string PRIPLN(const Vec3& plane) {
  const std::string text = linearForm(plane, "hkl");
  // A bare difference of two indices reads better as a comparison: "h-k" becomes "h>=k", while
  // "h+k" becomes "h+k>=0".
  if (text.size() == 3 && text[1] == '-') return std::string{text[0], '>', '=', text[2]};
  return text.empty() ? text : text + ">=0";
}

PlaceInUnit INBOX(const AsymmetricUnit& unit, const Vec3& h) {
  // An edge has the index of the plane it does not touch: touching planes 0 and 2 gives edge 1. A
  // wedge has two planes, so when both are touched the initial 2 stands, which is where its single
  // edge is stored.
  int touched = 0, lastTouched = 0, lastClear = 2;
  for (int j = 0; j < countOf(unit.planes); ++j) {
    const double height = SCALPR(unit.planes[j], h);
    if (height >= kOnPlaneTolerance) {
      lastClear = j;
    } else if (height > -kOnPlaneTolerance) {
      lastTouched = j;
      ++touched;
    } else {
      return {PlaceInUnit::kOutside};
    }
  }
  if (touched == 1) return {PlaceInUnit::kOnPlane, lastTouched};
  if (touched == 2) return {PlaceInUnit::kOnEdge, lastClear};
  return {PlaceInUnit::kInside};
}

Vec3 INVENT(const AsymmetricUnit& unit, const Vec3& plane, const Vec3& excluded) {
  auto [first, second] = vectorsIn(plane);
  // A zero cross product means that the first vector runs along `excluded`; the second is
  // independent of it and so cannot.
  Vec3 vector = VECPRD(first, excluded) == Vec3() ? second : first;
  if (INBOX(unit, vector).kind == PlaceInUnit::kOutside) vector = -vector;
  FCTOR(vector);
  return vector;
}

int MULBOX(const AsymmetricUnit& unit, const Vec3& h) {
  // The origin is its own sole equivalent. It touches all planes, and with three of them INBOX
  // would call it inside and give it the full order.
  if (std::abs(h[0]) + std::abs(h[1]) + std::abs(h[2]) < kOnLineTolerance) return 1;
  const PlaceInUnit place = INBOX(unit, h);
  if (place.kind == PlaceInUnit::kOnPlane) return multiplicityOnPlane(unit, place.index, h);
  if (place.kind == PlaceInUnit::kOnEdge) return multiplicityOnEdge(unit, place.index, h);
  return place.kind == PlaceInUnit::kInside ? unit.laueOrder : 0;
}

std::optional<FoldedReflection> ASUNIT(const AsymmetricUnit& unit, const SymmetryOperators& group,
                                       const Vec3& h) {
  for (const bool inverted : {false, true}) {
    if (inverted && !group.friedel && !group.centric) break;
    for (int op = 0; op < group.keptCount(); ++op) {
      const Vec3 equivalent = ROTSYM::reflection(group, op, inverted ? -h : h);
      // Zero covers boundary points that do not belong as well as points outside, so an equivalent
      // on an excluded plane is passed over until its partner on a kept one turns up.
      if (const int multiplicity = MULBOX(unit, equivalent); multiplicity != 0) {
        return FoldedReflection{equivalent, {op, inverted}, multiplicity};
      }
    }
  }
  return std::nullopt;
}

}  // namespace talvex
