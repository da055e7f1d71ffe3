#include "pf/axial_divergence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

using Node = PROFVAL::Node;

constexpr std::array kRuleSizes = {8, 12, 16, 24, 32, 48, 64, 96, 128, 192};
/// A stretch that needs more points is split into panels of at most this many.
constexpr double kPointsInPanel = 128;
/// Points of the rule for each width of the line that a stretch of the tail spans, and at least.
constexpr double kPointsPerWidth = 8;
constexpr int kFewestPoints = 8;
/// A tail shorter than this, in degrees, is lost in rounding: the peak is at 90 degrees.
constexpr double kShortestTail = 1e-8;
/// The error allowed in condensing the nodes, as a fraction of the height of the line.
constexpr double kCondensingError = 1e-5;
/// The error allowed where a point far from the tail takes fewer copies: the value steps by about
/// that much where the number changes.
constexpr double kSwitchingError = 1e-6;
/// Condensing pays only when it leaves well under this share of the nodes.
constexpr double kWorthCondensing = 0.7;
/// The fewest copies of the line that the furthest points are given.
constexpr int kFewestCopies = 4;

/// The rays that reach the detector at the angles between the far end of the tail and the Bragg
/// angle. Where the Bragg angle is below 90 degrees, let sin(phi) = tan(angle) / tan(Bragg angle).
/// A ray seen at the angle has risen by tan(Bragg) cos(phi) / sqrt(1 + tan^2(Bragg) sin^2(phi))
/// over the plane, in units of the distance between sample and slit, and the weight of the angles
/// in d(phi) is the length of sample that such a ray can come from through the slit: it is smooth,
/// without the singularity that the weight has in the angle itself at the Bragg angle, and has a
/// kink where the shorter of sample and slit stops limiting it. Above 90 degrees the tail is the
/// mirror image.
class ConeTail {
 public:
  ConeTail(double centre, const AxialGeometry& geometry)
      : centre_(centre),
        mirrored_(centre > 90),
        tangent_(std::tan(RADIAN(mirrored_ ? 180 - centre : centre))),
        height_(geometry.sample + geometry.detector),
        shorter_(std::min(geometry.sample, geometry.detector)),
        sampleIsShorter_(geometry.sample <= geometry.detector),
        end_(phiOfRise(height_)),
        kink_(phiOfRise(height_ - 2 * shorter_)) {}

  /// The far end of the tail, in degrees.
  double end() const { return angleAt(end_); }
  /// From the far end of the tail to the Bragg angle, in degrees.
  double length() const { return std::abs(centre_ - end()); }

  /// Calls `use(from, to, degrees, nearer)` for each stretch of phi on which the weight is smooth,
  /// with the degrees of angle that it spans and whether it lies next to the Bragg angle, where the
  /// shorter of sample and slit limits the weight.
  template <class Use>
  void eachStretch(Use use) const {
    if (kink_ > end_) use(end_, kink_, std::abs(angleAt(kink_) - end()), false);
    use(kink_, kPi / 2, std::abs(centre_ - angleAt(kink_)), true);
  }

  /// The copy of the line at `phi`, where the rule gives the stretch of phi a `share`; with the
  /// weight not yet normalised. `nearer` says whether the shorter of sample and slit limits it.
  Node nodeAt(double phi, double share, bool nearer) const {
    const double sine = std::sin(phi);
    const double cosine = std::cos(phi);
    const double risen = tangent_ * sine;
    const double spread = 1 + square(risen);
    const double rise = tangent_ * cosine / std::sqrt(spread);
    const double overlap = nearer ? 2 * shorter_ : height_ - rise;
    // By the Bragg angle, in radians, on the side of 90 degrees where it is acute.
    const double byTangent = 1 + square(tangent_);
    const double riseByBragg = byTangent * cosine / (spread * std::sqrt(spread));
    const double angleByBragg = byTangent * sine / spread;
    const double overlapByCentre =
        nearer ? 0 : (mirrored_ ? riseByBragg : -riseByBragg) * kRadiansPerDegree;
    const double bySample = nearer ? (sampleIsShorter_ ? 2 : 0) : 1;
    const double byDetector = nearer ? (sampleIsShorter_ ? 0 : 2) : 1;
    return {angleAt(phi),       share * overlap,         share * bySample,
            share * byDetector, share * overlapByCentre, share * overlap * angleByBragg};
  }

 private:
  /// Where the rise is `rise`; 0 when the tail reaches 0 or 180 degrees first.
  double phiOfRise(double rise) const {
    if (!(rise < tangent_)) return 0;
    return std::asin(std::sqrt((square(tangent_) - square(rise)) / (1 + square(rise))) / tangent_);
  }

  double angleAt(double phi) const {
    const double angle = DEGREE(std::atan(tangent_ * std::sin(phi)));
    return mirrored_ ? 180 - angle : angle;
  }

  double centre_;
  bool mirrored_;
  double tangent_;
  double height_;
  double shorter_;
  bool sampleIsShorter_;
  double end_;
  double kink_;
};

void addShare(Node& sum, double share, const Node& node) {
  sum.weight += share * node.weight;
  sum.weightBySample += share * node.weightBySample;
  sum.weightByDetector += share * node.weightByDetector;
  sum.weightByCentre += share * node.weightByCentre;
  sum.drift += share * node.drift;
}

/// Makes the weights add up to 1 whatever the heights and the Bragg angle. False if there is no
/// weight at all.
bool normalise(std::vector<Node>& nodes) {
  Node total;
  for (const Node& node : nodes) addShare(total, 1, node);
  if (!(total.weight > 0)) return false;
  const auto relative = [&](double byParameter, double weight, double totalByParameter) {
    return (byParameter - weight * totalByParameter) / total.weight;
  };
  for (Node& node : nodes) {
    node.weight /= total.weight;
    node.weightBySample = relative(node.weightBySample, node.weight, total.weightBySample);
    node.weightByDetector = relative(node.weightByDetector, node.weight, total.weightByDetector);
    node.weightByCentre = relative(node.weightByCentre, node.weight, total.weightByCentre);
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

/// A polynomial through n Chebyshev points of the tail follows the line to within about R^(2 - n)
/// of its height, where R is the largest ellipse with foci at the ends of the tail that leaves out
/// the poles of the Lorentzian, half a width off the real axis. So a point far from the tail needs
/// fewer points than one in the middle. This is the distance from the middle, in half lengths of
/// the tail, beyond which `copies` points reach the condensing error, the poles being `offset` off.
double reachOf(int copies, double offset) {
  const double ellipse = std::exp(-std::log(kSwitchingError) / (copies - 2));
  const double major = (ellipse + 1 / ellipse) / 2;
  const double minor = (ellipse - 1 / ellipse) / 2;
  return offset < minor ? major * std::sqrt(1 - square(offset / minor)) : 0;
}

/// Chebyshev moments of the weights: the integrals of each kind of weight times T_n over the tail.
std::vector<Node> momentsOf(const std::vector<Node>& nodes, int count, double middle,
                            double halfLength) {
  std::vector<Node> moments(count);
  for (const Node& node : nodes) {
    eachChebyshev(count, (node.angle - middle) / halfLength,
                  [&](int n, double value) { addShare(moments[n], value, node); });
  }
  return moments;
}

/// The `count` Chebyshev points of the tail, with the weights that give the polynomial through them
/// the first `count` of those moments.
std::vector<Node> chebyshevNodes(const std::vector<Node>& moments, int count, double middle,
                                 double halfLength) {
  std::vector<Node> nodes(count);
  for (int j = 0; j < count; ++j) {
    const double u = std::cos(kPi * (j + 0.5) / count);
    nodes[j].angle = middle + halfLength * u;
    eachChebyshev(count, u, [&](int n, double value) {
      addShare(nodes[j], (n == 0 ? 1 : 2) * value / count, moments[n]);
    });
  }
  return nodes;
}

}  // namespace

Window withAxialTail(const Window& around, double centre, const AxialGeometry& geometry) {
  if (!(geometry.sample > 0 && geometry.detector > 0 && centre > 0 && centre < 180)) return around;
  const double end = ConeTail(centre, geometry).end();
  return {std::min(around.low, end), std::max(around.high, end)};
}

const std::vector<QuadratureNode>& AxialRules::withAtLeast(int points) {
  const int size = *std::lower_bound(kRuleSizes.begin(), kRuleSizes.end() - 1, points);
  std::vector<QuadratureNode>& rule = computed_[size];
  if (rule.empty()) rule = gaussLegendreHalfRule(size);
  return rule;
}

void PROFVAL::prepare(double centre, double mixing, double width, const AxialGeometry& geometry,
                      AxialRules& rules, bool heights) {
  mixing_ = mixing;
  width_ = width;
  middle_ = centre;
  heights_ = heights;
  levels_.resize(1);
  levels_[0].reach = 0;
  std::vector<Node>& nodes = levels_[0].nodes;
  nodes.clear();

  const bool asymmetric =
      geometry.sample > 0 && geometry.detector > 0 && centre > 0 && centre < 180;
  const ConeTail tail(centre, geometry);
  if (asymmetric && tail.length() > kShortestTail) {
    tail.eachStretch([&](double from, double to, double degrees, bool nearer) {
      const double points = std::max<double>(kFewestPoints, kPointsPerWidth * degrees / width);
      const int panels = truncated(std::ceil(points / kPointsInPanel));
      const std::vector<QuadratureNode>& rule = rules.withAtLeast(truncated(points / panels) + 1);
      const double half = (to - from) / (2 * panels);
      for (int panel = 0; panel < panels; ++panel) {
        const double middle = from + (2 * panel + 1) * half;
        for (const QuadratureNode& point : rule) {
          for (const double side : {-1.0, 1.0}) {
            nodes.push_back(
                tail.nodeAt(middle + side * half * point.abscissa, half * point.weight, nearer));
          }
        }
      }
    });
  }
  if (!normalise(nodes)) {
    nodes = {{.angle = centre, .weight = 1, .drift = 1}};
    return;
  }
  middle_ = (centre + tail.end()) / 2;
  condense(tail.length() / 2);
}

void PROFVAL::condense(double halfLength) {
  // The rule needs many nodes to follow a line narrower than the tail, but a polynomial through a
  // few Chebyshev points follows the line across the tail. Sharing each node's weights among those
  // points gives the same sum at a fraction of the cost.
  const double offset = width_ / (2 * halfLength);
  const double needed = 2 - std::log(kCondensingError) / std::asinh(offset);
  const std::vector<Node>& nodes = levels_[0].nodes;
  if (!(needed < kWorthCondensing * countOf(nodes))) return;
  int copies = truncated(needed);
  const std::vector<Node> moments = momentsOf(nodes, copies, middle_, halfLength);
  levels_.clear();
  for (;;) {
    const double reach = levels_.empty() ? 0 : reachOf(copies, offset) * halfLength;
    levels_.push_back({reach, chebyshevNodes(moments, copies, middle_, halfLength)});
    if (copies <= kFewestCopies) break;
    copies = std::max(kFewestCopies, copies * 4 / 5);
  }
}

PROFVAL::Value PROFVAL::at(double x) const {
  const double distance = std::abs(x - middle_);
  const Level* level = &levels_.front();
  for (const Level& further : levels_) {
    if (further.reach > distance) break;
    level = &further;
  }
  const PseudoVoigtLine line(mixing_, width_);
  double value = 0;
  double byCentre = 0;
  double byWidthTimesWidth = 0;
  double byMixing = 0;
  double bySample = 0;
  double byDetector = 0;
  for (const Node& node : level->nodes) {
    const double offset = x - node.angle;
    const LineValue copy = line.at(offset);
    value += node.weight * copy.value;
    byCentre += node.drift * copy.byCentre + node.weightByCentre * copy.value;
    byWidthTimesWidth += node.weight * offset * copy.byCentre;
    byMixing += node.weight * copy.byMixing;
    if (heights_) {
      bySample += node.weightBySample * copy.value;
      byDetector += node.weightByDetector * copy.value;
    }
  }
  Value sum;
  sum.value = value;
  sum.byCentre = byCentre;
  sum.byWidth = (byWidthTimesWidth - value) / width_;
  sum.byMixing = byMixing;
  sum.bySample = bySample;
  sum.byDetector = byDetector;
  // Far out on a pure Gaussian, the error of condensing can outweigh the value.
  if (mixing_ >= 0) sum.value = std::max(sum.value, 0.0);
  return sum;
}

}  // namespace talvex
