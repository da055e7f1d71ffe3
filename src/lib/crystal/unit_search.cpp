#include "lib/crystal/unit_search.h"

#include <algorithm>
#include <string>
#include <utility>

#include "lib/io/fields.h"

namespace talvex {
namespace {

constexpr double kAngleTolerance = 1e-4;

/// How the search may treat a candidate plane.
enum class Standing {
  kOrdinary,
  kPermanent,  ///< never replaced by a later one
  kOriented,   ///< already faces the right way
};

struct Candidate {
  Vec3 plane;
  Standing standing = Standing::kOrdinary;
};

enum class Verdict { kTooSmall, kExact, kTooLarge };

enum class Angle { kAcute, kObtuse };

bool isNear(double angle, double target) { return std::abs(angle - target) <= kAngleTolerance; }

/// Works out the edges of a cone of two or three planes, and the angles at them.
void findEdges(AsymmetricUnit& unit, const CellParameters& cell) {
  const std::vector<Vec3>& planes = unit.planes;
  if (planes.size() < 2) return;
  for (int k = planes.size() == 3 ? 0 : 2; k < 3; ++k) {
    const Vec3& first = planes[(k + 1) % 3];
    const Vec3& second = planes[(k + 2) % 3];
    Vec3 edge = VECPRD(first, second);
    if (planes.size() == 3 && SCALPR(edge, planes[k]) < 0) edge = -edge;
    FCTOR(edge);
    unit.edges[k] = edge;
    unit.dihedralAngles[k] = ANGRAD(cell, Space::kDirect, first, second);
  }
}

/// The share of all directions that a cone holds.
double shareOf(const AsymmetricUnit& unit) {
  const auto& [a, b, c] = unit.dihedralAngles;
  if (unit.planes.size() == 1) return 0.5;
  return unit.planes.size() == 2 ? c / kTwoPi : (a + b + c - kPi) / (4 * kPi);
}

/// The candidate planes, and the latest cone that was tried with them.
class UnitSearch {
 public:
  UnitSearch(const LaueGroup& laue, const CellParameters& cell, const Vec3& typical)
      : laue_(laue), cell_(cell), typical_(typical) {}

  /// Offers a plane, which stays unless it makes the cone too small. True when the unit is found.
  bool FIXUNI(Vec3 plane, Standing standing = Standing::kOrdinary) {
    FCTOR(plane);
    const auto isSame = [&](const std::optional<Candidate>& slot) {
      return slot && VECPRD(slot->plane, plane) == Vec3();
    };
    if (found() || plane == Vec3() || std::ranges::any_of(slots_, isSame)) return found();
    const auto slot = std::ranges::find_if(slots_, [](const auto& taken) { return !taken; });
    *slot = Candidate{plane, standing};
    const bool oneTooMany = countOf(candidates()) > 3;
    if (!oneTooMany) TRYUNI();
    if (oneTooMany || sharesOneEdge()) replaceAnother(*slot);
    if (verdict_ == Verdict::kTooSmall) slot->reset();
    return found();
  }

  /// Offers the three planes of the cone that has these axes as edges.
  bool PLN3AD(const SymmetryAxis& first, const SymmetryAxis& second, const SymmetryAxis& third) {
    const Vec3 a = first.reciprocal;
    const auto besideFirst = [&](const Vec3& v) {
      return SCLPRD(cell_.reciprocal, a, v) < 0 ? -v : v;
    };
    const Vec3 b = besideFirst(second.reciprocal), c = besideFirst(third.reciprocal);
    FIXUNI(VECPRD(b, c), Standing::kOriented);
    FIXUNI(VECPRD(c, a), Standing::kOriented);
    return FIXUNI(VECPRD(a, b), Standing::kOriented);
  }

  /// Withdraws all the candidates but the permanent ones.
  void startAgain() {
    for (std::optional<Candidate>& slot : slots_) {
      if (slot && slot->standing != Standing::kPermanent) slot.reset();
    }
  }

  /// The cone that was found, carried over to where the typical reflection lies.
  AsymmetricUnit unit() const {
    AsymmetricUnit unit = trial_;
    for (Vec3& plane : unit.planes) plane = intoTrial_ * plane;
    findEdges(unit, cell_);
    unit.laueOrder = laue_.order();
    return unit;
  }

 private:
  bool found() const { return verdict_ == Verdict::kExact; }

  std::vector<Candidate> candidates() const {
    std::vector<Candidate> inUse;
    for (const std::optional<Candidate>& slot : slots_) {
      if (slot) inUse.push_back(*slot);
    }
    return inUse;
  }

  bool sharesOneEdge() const {
    const std::vector<Vec3>& planes = trial_.planes;
    return planes.size() == 3 && DETER3({planes[0], planes[1], planes[2]}) == 0;
  }

  /// Drops the older candidate without which the cone is smallest. If the cone turns out too small
  /// on the way they all stay, and the newcomer is the one to go.
  void replaceAnother(const std::optional<Candidate>& newcomer) {
    std::optional<Candidate>* weakest = nullptr;
    double smallest = 100;
    for (std::optional<Candidate>& slot : slots_) {
      if (!slot || &slot == &newcomer || slot->standing == Standing::kPermanent) continue;
      const std::optional<Candidate> withdrawn = std::exchange(slot, std::nullopt);
      TRYUNI();
      if (found()) return;
      slot = withdrawn;
      if (verdict_ == Verdict::kTooSmall) return;
      if (!sharesOneEdge() && size_ <= smallest + kAngleTolerance) {
        smallest = size_;
        weakest = &slot;
      }
    }
    verdict_ = Verdict::kTooSmall;
    if (weakest == nullptr) return;
    weakest->reset();
    TRYUNI();
  }

  /// Makes a cone of the candidates and judges it. Planes at 60 degrees enclose 120 as well, which
  /// is what a threefold axis needs.
  void TRYUNI() {
    const std::vector<Candidate> inUse = candidates();
    trial_ = {};
    for (const Candidate& candidate : inUse) trial_.planes.push_back(candidate.plane);
    const bool mayTurn = inUse[0].standing != Standing::kOriented;
    if (mayTurn) turnPlanes(Angle::kAcute);
    measure();
    const auto isSpecial = [](double a) { return isNear(a, kPi / 3) || isNear(a, kTwoPi / 3); };
    if (verdict_ == Verdict::kTooSmall && mayTurn &&
        std::ranges::any_of(trial_.dihedralAngles, isSpecial)) {
      turnPlanes(Angle::kObtuse);
      measure();
      if (!found()) verdict_ = Verdict::kTooSmall;
    }
    if (found() && !holdsTypicalOnce()) verdict_ = Verdict::kTooSmall;
  }

  /// Reverses up to two planes to get angles of the wanted kind. A right angle is of neither.
  void turnPlanes(Angle wanted) {
    std::vector<Vec3>& planes = trial_.planes;
    if (planes.size() < 2) return;
    for (int k = planes.size() == 3 ? 0 : 2, turned = 0; k < 3 && turned < 2; ++k) {
      Vec3& second = planes[(k + 2) % 3];
      const double angle = ANGRAD(cell_, Space::kDirect, planes[(k + 1) % 3], second);
      if (isNear(angle, kPi / 2) || (angle < kPi / 2) == (wanted == Angle::kAcute)) continue;
      second = -second;
      ++turned;
    }
  }

  void measure() {
    findEdges(trial_, cell_);
    verdict_ = Verdict::kTooLarge;
    size_ = sharesOneEdge() ? 0 : laue_.order() * shareOf(trial_);
    if (sharesOneEdge()) return;
    if (std::abs(size_ - 1) < 2e-4) {
      verdict_ = Verdict::kExact;
    } else if (size_ < 1) {
      verdict_ = Verdict::kTooSmall;
    }
  }

  bool holdsTypicalOnce() {
    int inside = 0;
    for (const Mat3& element : laue_.elements) {
      const Vec3 equivalent = typical_ * element;
      if (INBOX(trial_, equivalent).kind == PlaceInUnit::kOutside) continue;
      // INBOX would call the apex of the cone inside.
      const auto touches = [&](const Vec3& plane) { return SCALPR(plane, equivalent) < 0.001; };
      if (std::ranges::any_of(trial_.planes, touches)) {
        throw RunStopped("\n *** ERROR - typical reflection" + field::eachF(typical_, 5, 0) +
                         " not general: it or an equivalent lies on a plane that bounds the"
                         " asymmetric unit; give other indices on the U card, such as 13 11 10");
      }
      intoTrial_ = element;
      ++inside;
    }
    return inside == 1;
  }

  const LaueGroup& laue_;
  const CellParameters& cell_;
  Vec3 typical_;
  std::array<std::optional<Candidate>, 4> slots_;  ///< one is always free between offers
  AsymmetricUnit trial_;
  Verdict verdict_ = Verdict::kTooLarge;
  double size_ = 0;                    ///< of the trial cone, in asymmetric units
  Mat3 intoTrial_ = Mat3::identity();  ///< takes the typical reflection into the trial cone
};

std::vector<SymmetryAxis> axesOfOrder(const LaueGroup& laue, int order) {
  std::vector<SymmetryAxis> axes = laue.axes;
  std::erase_if(axes, [&](const SymmetryAxis& axis) { return axis.order != order; });
  return axes;
}

/// A cubic unit is a cone with three axes as its edges.
void searchCubic(UnitSearch& search, const LaueGroup& laue) {
  const std::vector<SymmetryAxis> twofolds = axesOfOrder(laue, 2);
  const std::vector<SymmetryAxis> threefolds = axesOfOrder(laue, 3);
  const std::vector<SymmetryAxis> fourfolds = axesOfOrder(laue, 4);
  if (!fourfolds.empty()) {
    const Vec3 four = fourfolds[0].reciprocal, three = threefolds[0].reciprocal;
    search.FIXUNI(VECPRD(four, three), Standing::kPermanent);
    for (const SymmetryAxis& third : laue.order() == 48 ? twofolds : threefolds) {
      search.FIXUNI(VECPRD(third.reciprocal, four));
      if (search.FIXUNI(VECPRD(three, third.reciprocal))) return;
      search.startAgain();
    }
  } else if (laue.order() == 12) {
    if (search.PLN3AD(threefolds[0], threefolds[1], threefolds[2])) return;
  } else if (twofolds.size() >= 2) {
    if (search.PLN3AD(threefolds[0], twofolds[0], twofolds[1])) return;
  }
  std::string numbers;
  for (const auto* axes : {&twofolds, &threefolds, &fourfolds}) {
    numbers += field::I(axes->empty() ? 0 : axes->front().op + 1, 3);
  }
  throw RunStopped("\n *** PROGRAM ERROR in SYMUNI - all cubic axes scanned - NP2, NP3, NP4=" +
                   numbers);
}

/// Any plane through the axis will do, together with its next image.
void searchAroundAxis(UnitSearch& search, const LaueGroup& laue) {
  const Vec3& axis = laue.axes[0].reciprocal;
  Vec3 plane = VECPRD(axis, {1, 0, 0});
  if (plane == Vec3()) plane = VECPRD(axis, {0, 0, 1});
  if (search.FIXUNI(plane, Standing::kPermanent)) return;
  for (const Mat3& element : laue.elements) {
    if (search.FIXUNI(element * plane)) return;
  }
  stopOnProgramError("in SYMUNI - single axis not enough");
}

/// Mirrors must bound the unit. Planes through the principal axis and a twofold axis come next.
void searchWithPrincipalAxis(UnitSearch& search, const LaueGroup& laue) {
  for (const SymmetryAxis& axis : laue.axes) {
    if (axis.crossedByMirror && search.FIXUNI(axis.direct)) return;
  }
  if (laue.axes.size() == 1) return searchAroundAxis(search, laue);
  const SymmetryAxis& principal = laue.axes[0];
  if (std::ranges::none_of(laue.axes, &SymmetryAxis::isProperTwofold)) {
    if (search.FIXUNI(principal.direct)) return;
    stopOnProgramError("reached end of SYMUNI");
  }
  for (const SymmetryAxis& axis : laue.axes) {
    if (!axis.isProperTwofold()) continue;
    if (search.FIXUNI(VECPRD(principal.reciprocal, axis.reciprocal))) return;
  }
  stopOnProgramError("in SYMUNI - principal axis plus 2 axes not enough");
}

}  // namespace

AsymmetricUnit findUnit(const LaueGroup& laue, const CellParameters& cell, const Vec3& typical) {
  UnitSearch search(laue, cell, typical);
  if (laue.axes.empty()) {
    if (laue.friedel) search.FIXUNI({0, 0, 1});
  } else if (axesOfOrder(laue, 3).size() == 4) {
    searchCubic(search, laue);
  } else {
    searchWithPrincipalAxis(search, laue);
  }
  return search.unit();
}

}  // namespace talvex
