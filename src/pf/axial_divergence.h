#pragma once

#include <map>
#include <vector>

#include "lib/numerics/gauss_legendre.h"
#include "pf/peak_shape.h"
#include "pf/pseudo_voigt.h"

namespace talvex {

/// The half-heights of sample and detector slit, each over the distance between them.
struct AxialGeometry {
  double sample = 0;
  double detector = 0;
};

/// Widens `around`, the window of a peak at `centre` (2 theta in degrees), so that it holds the
/// whole axial-divergence tail. At low angles the tail can run further from the peak than the
/// widths reach, and a window cut short there would lose part of the intensity. The far end of the
/// tail has almost no weight, so the window need go no further.
Window withAxialTail(const Window& around, double centre, const AxialGeometry& geometry);

/// The Gauss-Legendre rules that PROFVAL integrates the weight with, each computed when it is first
/// needed.
class AxialRules {
 public:
  /// The positive half of a rule with at least that many points (up to a largest size).
  const std::vector<QuadratureNode>& withAtLeast(int points);

 private:
  std::map<int, std::vector<QuadratureNode>> computed_;
};

/// A pseudo-Voigt smeared by axial divergence (Finger, Cox and Jephcoat, 1994): the line convolved
/// with the weight of the rays that reach the detector, which trail from the Bragg angle away from
/// 90 degrees. Angles are 2 theta in degrees.
class PROFVAL {
 public:
  struct Value : LineValue {
    double bySample = 0;
    double byDetector = 0;
  };

  /// One copy of the line.
  struct Node {
    double angle = 0;
    double weight = 0;
    double weightBySample = 0;
    double weightByDetector = 0;
    double weightByCentre = 0;  ///< per degree of the Bragg angle
    double drift = 0;           ///< the weight times the derivative of the angle by the Bragg angle
    double driftBySample = 0;   ///< and by the height of the sample
    double driftByDetector = 0;  ///< and by that of the slit
  };

  /// Copies of the line that serve the points at least `reach` from the middle of the tail.
  struct Level {
    double reach = 0;
    std::vector<Node> nodes;
  };

  /// Chooses the copies for one peak. It is symmetric unless both heights are above zero.
  /// `heights` and `byMixing` say whether the derivatives by the two heights and by the mixing will
  /// be wanted.
  void prepare(double centre, double mixing, double width, const AxialGeometry& geometry,
               AxialRules& rules, bool heights = true, bool byMixing = true);

  Value at(double x) const;

 private:
  double mixing_ = 0;
  double width_ = 0;
  double middle_ = 0;
  bool heights_ = true;
  bool byMixing_ = true;
  std::vector<Level> levels_;  ///< from the nearest points to the furthest
};

}  // namespace talvex
