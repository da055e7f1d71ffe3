#include "pf/axial_divergence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

using Node = PROFVAL::Node;

constexpr std::array kRuleSizes = {6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000};
/// Degrees of tail for each point of the rule, unless the line is so narrow that it needs more.
constexpr double kCoarsestStep = 0.0025;
/// A tail shorter than this, in radians, is lost in rounding: the peak is at 90 degrees.
constexpr double kShortestTail = 1e-10;
/// The error allowed in condensing the nodes, as a fraction of the height of the line.
constexpr double kCondensingError = 1e-6;

/// Where the Debye-Scherrer cone crosses the detector slit. Angles are in radians.
class ConeTail {
 public:
  ConeTail(double bragg, const AxialGeometry& geometry)
      : geometry_(geometry),
        bragg_(bragg),
        cosine_(std::cos(bragg)),
        height_(geometry.sample + geometry.detector) {
    const double slant = std::sqrt(1 + square(height_));
    const double endCosine = slant * cosine_;
    end_ = std::acos(std::clamp(endCosine, -1.0, 1.0));
    if (std::abs(endCosine) < 1) {
      endByHeight_ = -height_ * cosine_ / (slant * std::sqrt(1 - square(endCosine)));
    }
  }

  /// From the far end of the tail to the Bragg angle: negative above 90 degrees.
  double length() const { return bragg_ - end_; }
  double end() const { return end_; }

  /// The copy of the line for one quadrature node, with a weight not yet normalised.
  Node nodeAt(const QuadratureNode& point) const {
    const double angle = end_ + length() * point.abscissa;
    const double angleByHeight = (1 - point.abscissa) * endByHeight_;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    const double excess = square(cosine) - square(cosine_);
    if (!(excess > 0)) return {.angle = DEGREE(angle)};

    // A ray seen at this angle has risen by `rise`, and `overlap` is the length of the sample from
    // which such a ray still passes the slit.
    const double rise = std::sqrt(excess) / std::abs(cosine_);
    const double riseByAngle = -rise * cosine * sine / excess;
    const double shorter = std::min(geometry_.sample, geometry_.detector);
    const bool clipped = height_ - rise <= 2 * shorter;
    const double overlap = clipped ? height_ - rise : 2 * shorter;
    const double scale = point.weight / (rise * std::abs(cosine));
    const double weight = scale * overlap;

    const double byAngle =
        weight * (sine / cosine - riseByAngle / rise) - (clipped ? scale * riseByAngle : 0);
    const bool sampleLimits = geometry_.sample <= geometry_.detector;
    const auto byHeight = [&](bool limits) {
      return byAngle * angleByHeight + scale * (clipped ? 1 : limits ? 2 : 0);
    };
    return {DEGREE(angle), weight, byHeight(sampleLimits), byHeight(!sampleLimits),
            weight * DEGREE(angleByHeight)};
  }

 private:
  AxialGeometry geometry_;
  double bragg_;
  double cosine_;
  double height_;
  double end_ = 0;
  double endByHeight_ = 0;
};

void addShare(Node& sum, double share, const Node& node) {
  sum.weight += share * node.weight;
  sum.weightBySample += share * node.weightBySample;
  sum.weightByDetector += share * node.weightByDetector;
  sum.drift += share * node.drift;
}

/// Makes the weights add up to 1 whatever the heights. False if there is no weight at all.
bool normalise(std::vector<Node>& nodes) {
  Node total;
  for (const Node& node : nodes) addShare(total, 1, node);
  if (!(total.weight > 0)) return false;
  for (Node& node : nodes) {
    node.weight /= total.weight;
    node.weightBySample = (node.weightBySample - node.weight * total.weightBySample) / total.weight;
    node.weightByDetector =
        (node.weightByDetector - node.weight * total.weightByDetector) / total.weight;
    node.drift /= total.weight;
  }
  return true;
}

/// Calls `use(n, T_n(u))` for the first `count` Chebyshev polynomials.
template <class Use>
void eachChebyshev(int count, double u, Use use) {
  double previous = u;
  double present = 1;
  for (int n = 0; n < count; ++n) {
    use(n, present);
    previous = std::exchange(present, 2 * u * present - previous);
  }
}

/// The rule needs hundreds of nodes because its weight is singular at the Bragg angle, but the line
/// is smooth across the tail, and a polynomial through a few Chebyshev points follows it. Sharing
/// each node's weights among those points gives the same sum at a fraction of the cost.
void condense(std::vector<Node>& nodes, double middle, double halfLength, double width) {
  // The rate of convergence is set by the poles of the Lorentzian, half a width off the real axis.
  const double needed = 2 - std::log(kCondensingError) / std::asinh(width / (2 * halfLength));
  if (!(needed < countOf(nodes))) return;
  const int count = truncated(needed);

  std::vector<Node> moments(count);
  for (const Node& node : nodes) {
    eachChebyshev(count, (node.angle - middle) / halfLength,
                  [&](int n, double value) { addShare(moments[n], value, node); });
  }
  nodes.assign(count, {});
  for (int j = 0; j < count; ++j) {
    const double u = std::cos(kPi * (j + 0.5) / count);
    nodes[j].angle = middle + halfLength * u;
    eachChebyshev(count, u, [&](int n, double value) {
      addShare(nodes[j], (n == 0 ? 1 : 2) * value / count, moments[n]);
    });
  }
}

/// Whether the line of a peak at `centre` trails at all. `tail` is the tail of that peak.
bool isAsymmetric(double centre, const AxialGeometry& geometry, const ConeTail& tail) {
  return geometry.sample > 0 && geometry.detector > 0 && centre > 0 && centre < 180 &&
         std::abs(tail.length()) > kShortestTail;
}

}  // namespace

Window withAxialTail(const Window& around, double centre, const AxialGeometry& geometry) {
  const ConeTail tail(RADIAN(centre), geometry);
  if (!isAsymmetric(centre, geometry, tail)) return around;
  const double end = DEGREE(tail.end());
  return {std::min(around.low, end), std::max(around.high, end)};
}

const std::vector<QuadratureNode>& AxialRules::withAtLeast(int points) {
  const int size = *std::lower_bound(kRuleSizes.begin(), kRuleSizes.end() - 1, points);
  std::vector<QuadratureNode>& rule = computed_[size];
  if (rule.empty()) rule = gaussLegendreHalfRule(size);
  return rule;
}

void PROFVAL::prepare(double centre, double mixing, double width, const AxialGeometry& geometry,
                      AxialRules& rules) {
  mixing_ = mixing;
  width_ = width;
  nodes_.clear();
  const ConeTail tail(RADIAN(centre), geometry);
  const double length = DEGREE(std::abs(tail.length()));
  if (isAsymmetric(centre, geometry, tail)) {
    const double step = std::min(kCoarsestStep, width / 10);
    for (const QuadratureNode& point : rules.withAtLeast(truncated(length / step))) {
      nodes_.push_back(tail.nodeAt(point));
    }
  }
  if (normalise(nodes_)) {
    condense(nodes_, (centre + DEGREE(tail.end())) / 2, length / 2, width);
  } else {
    nodes_ = {{.angle = centre, .weight = 1}};
  }
}

PROFVAL::Value PROFVAL::at(double x) const {
  Value sum;
  double byDrift = 0;
  for (const Node& node : nodes_) {
    const LineValue line = PSVOIGT(x - node.angle, mixing_, width_);
    sum.value += node.weight * line.value;
    sum.byCentre += node.weight * line.byCentre;
    sum.byWidth += node.weight * line.byWidth;
    sum.byMixing += node.weight * line.byMixing;
    sum.bySample += node.weightBySample * line.value;
    sum.byDetector += node.weightByDetector * line.value;
    byDrift += node.drift * line.byCentre;
  }
  sum.bySample += byDrift;
  sum.byDetector += byDrift;
  // Far out on a pure Gaussian, the error of condensing can outweigh the value.
  if (mixing_ >= 0) sum.value = std::max(sum.value, 0.0);
  return sum;
}

}  // namespace talvex
