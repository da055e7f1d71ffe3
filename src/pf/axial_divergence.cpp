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

/// How a quantity moves with the two heights and with the Bragg angle (per degree).
struct Motion {
  double sample = 0;
  double detector = 0;
  double centre = 0;
};

/// A stretch of phi on which the weight is smooth, and how its ends move.
struct Stretch {
  double from = 0;
  double to = 0;
  Motion fromBy;
  Motion toBy;
  double degrees = 0;   ///< of angle that it spans
  bool nearer = false;  ///< next to the Bragg angle, where the shorter of sample and slit limits
};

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
  /// How the far end moves.
  Motion endMotion() const {
    const Motion phi = endPhiMotion();
    const double byPhi = angleByPhi(end_);
    return {byPhi * phi.sample, byPhi * phi.detector,
            byPhi * phi.centre + angleByBragg(std::sin(end_))};
  }
  /// From the far end of the tail to the Bragg angle, in degrees.
  double length() const { return std::abs(centre_ - end()); }

  /// Calls `use(stretch)` for each stretch of phi on which the weight is smooth.
  template <class Use>
  void eachStretch(Use use) const {
    // The kink is where the rise is the difference of the heights.
    const Motion kink = phiMotion(kink_, height_ - 2 * shorter_, sampleIsShorter_ ? -1 : 1,
                                  sampleIsShorter_ ? 1 : -1);
    if (kink_ > end_) {
      use(Stretch{end_, kink_, endPhiMotion(), kink, std::abs(angleAt(kink_) - end()), false});
    }
    if (kink_ < kPi / 2) {
      use(Stretch{kink_, kPi / 2, kink, {}, std::abs(centre_ - angleAt(kink_)), true});
    }
  }

  /// The copy of the line at `phi`, a fraction `along` of the way through `stretch`, to which the
  /// rule gives a `share` of phi; with the weight not yet normalised. Its derivatives hold how the
  /// node moves with the ends of the stretch, so that they are those of the sum of the rule.
  Node nodeAt(double phi, double along, double share, const Stretch& stretch) const {
    const bool nearer = stretch.nearer;
    const double sine = std::sin(phi);
    const double cosine = std::cos(phi);
    const double spread = 1 + square(tangent_ * sine);
    const double root = std::sqrt(spread);
    const double rise = tangent_ * cosine / root;
    const double overlap = nearer ? 2 * shorter_ : height_ - rise;
    const double byTangent = 1 + square(tangent_);
    // By the Bragg angle at the same phi, per degree.
    const double riseByBragg = byTangent * cosine / (spread * root);
    const double overlapByCentre =
        nearer ? 0 : (mirrored_ ? riseByBragg : -riseByBragg) * kRadiansPerDegree;
    const double overlapByPhi = nearer ? 0 : tangent_ * sine * byTangent / (spread * root);
    const double byPhi = angleByPhi(phi);

    const double length = stretch.to - stretch.from;
    const auto moving = [&](double fromBy, double toBy, double overlapBy, double angleBy) {
      const double phiBy = fromBy + (toBy - fromBy) * along;
      return std::pair{
          share * ((toBy - fromBy) / length * overlap + overlapBy + overlapByPhi * phiBy),
          share * overlap * (angleBy + byPhi * phiBy)};
    };
    const auto [bySample, driftBySample] = moving(stretch.fromBy.sample, stretch.toBy.sample,
                                                  nearer ? (sampleIsShorter_ ? 2 : 0) : 1, 0);
    const auto [byDetector, driftByDetector] = moving(
        stretch.fromBy.detector, stretch.toBy.detector, nearer ? (sampleIsShorter_ ? 0 : 2) : 1, 0);
    const auto [byCentre, drift] =
        moving(stretch.fromBy.centre, stretch.toBy.centre, overlapByCentre, angleByBragg(sine));
    return {.angle = angleAt(phi),
            .weight = share * overlap,
            .weightBySample = bySample,
            .weightByDetector = byDetector,
            .weightByCentre = byCentre,
            .drift = drift,
            .driftBySample = driftBySample,
            .driftByDetector = driftByDetector};
  }

 private:
  /// Where the rise is `rise`; 0 when the tail reaches 0 or 180 degrees first.
  double phiOfRise(double rise) const {
    if (!(rise < tangent_)) return 0;
    return std::asin(std::sqrt((square(tangent_) - square(rise)) / (1 + square(rise))) / tangent_);
  }

  /// How the phi of a `rise` moves, the rise moving by `bySample` and `byDetector` with the
  /// heights.
  Motion phiMotion(double phi, double rise, double bySample, double byDetector) const {
    if (!(rise < tangent_)) return {};
    const double sine = std::sin(phi);
    const double spread = 1 + square(rise);
    const double byRise =
        -std::sqrt(1 + 1 / square(tangent_)) / (spread * std::sqrt(spread) * sine);
    const double byTangent =
        rise / (square(tangent_) * sine * std::sqrt((1 + square(tangent_)) * spread));
    const double tangentByCentre =
        (mirrored_ ? -1 : 1) * (1 + square(tangent_)) * kRadiansPerDegree;
    return {byRise * bySample, byRise * byDetector, byTangent * tangentByCentre};
  }
  Motion endPhiMotion() const { return phiMotion(end_, height_, 1, 1); }

  double angleAt(double phi) const {
    const double angle = DEGREE(std::atan(tangent_ * std::sin(phi)));
    return mirrored_ ? 180 - angle : angle;
  }
  /// Degrees of angle per radian of phi.
  double angleByPhi(double phi) const {
    const double byPhi = DEGREE(tangent_ * std::cos(phi) / (1 + square(tangent_ * std::sin(phi))));
    return mirrored_ ? -byPhi : byPhi;
  }
  /// Degrees of angle per degree of the Bragg angle, at the same phi.
  double angleByBragg(double sine) const {
    return (1 + square(tangent_)) * sine / (1 + square(tangent_ * sine));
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
  sum.driftBySample += share * node.driftBySample;
  sum.driftByDetector += share * node.driftByDetector;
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
    node.driftBySample /= total.weight;
    node.driftByDetector /= total.weight;
  }
  return true;
}

/// Calls `use(n, T_n(u), T_n'(u))` for the first `count` Chebyshev polynomials.
template <class Use>
void eachChebyshev(int count, double u, Use use) {
  double previous = u;  // T_-1 = T_1
  double present = 1;
  double previousSlope = 1;
  double presentSlope = 0;
  for (int n = 0; n < count; ++n) {
    use(n, present, presentSlope);
    const double slope = 2 * present + 2 * u * presentSlope - previousSlope;
    previousSlope = std::exchange(presentSlope, slope);
    previous = std::exchange(present, 2 * u * present - previous);
  }
}

/// A polynomial through n Chebyshev points of the tail follows the line to within about R^(2 - n)
/// of its height, where R is the largest ellipse with foci at the ends of the tail that leaves out
/// the poles of the Lorentzian, half a width off the real axis. So a point far from the tail needs
/// fewer points than one in the middle. This is the distance from the middle, in half lengths of
/// the tail, beyond which `copies` points reach the switching error, the poles being `offset` off.
double reachOf(int copies, double offset) {
  const double ellipse = std::exp(-std::log(kSwitchingError) / (copies - 2));
  const double major = (ellipse + 1 / ellipse) / 2;
  const double minor = (ellipse - 1 / ellipse) / 2;
  return offset < minor ? major * std::sqrt(1 - square(offset / minor)) : 0;
}

/// The stretch of angle that the tail covers, and how its middle and half length move.
struct Interval {
  double middle = 0;
  double halfLength = 0;
  Motion middleBy;
  Motion halfLengthBy;

  /// How a point at `u` (from -1 to 1) moves with the interval.
  Motion pointBy(double u) const {
    return {middleBy.sample + u * halfLengthBy.sample,
            middleBy.detector + u * halfLengthBy.detector,
            middleBy.centre + u * halfLengthBy.centre};
  }
};

/// Chebyshev moments of the weights: the sums of each weight times T_n over the nodes, with their
/// derivatives, which hold how the nodes move within the moving interval.
std::vector<Node> momentsOf(const std::vector<Node>& nodes, int count, const Interval& interval) {
  std::vector<Node> moments(count);
  for (const Node& node : nodes) {
    const double u = (node.angle - interval.middle) / interval.halfLength;
    const Motion with = interval.pointBy(u);
    const double bySample = (node.driftBySample - node.weight * with.sample) / interval.halfLength;
    const double byDetector =
        (node.driftByDetector - node.weight * with.detector) / interval.halfLength;
    const double byCentre = (node.drift - node.weight * with.centre) / interval.halfLength;
    eachChebyshev(count, u, [&](int n, double value, double slope) {
      Node& moment = moments[n];
      moment.weight += value * node.weight;
      moment.weightBySample += value * node.weightBySample + slope * bySample;
      moment.weightByDetector += value * node.weightByDetector + slope * byDetector;
      moment.weightByCentre += value * node.weightByCentre + slope * byCentre;
    });
  }
  return moments;
}

/// The `count` Chebyshev points of the interval, with the weights that give the polynomial through
/// them the first `count` of those moments.
std::vector<Node> chebyshevNodes(const std::vector<Node>& moments, int count,
                                 const Interval& interval) {
  std::vector<Node> nodes(count);
  for (int j = 0; j < count; ++j) {
    Node& node = nodes[j];
    const double u = std::cos(kPi * (j + 0.5) / count);
    node.angle = interval.middle + interval.halfLength * u;
    eachChebyshev(count, u, [&](int n, double value, double) {
      addShare(node, (n == 0 ? 1 : 2) * value / count, moments[n]);
    });
    const Motion with = interval.pointBy(u);
    node.drift = node.weight * with.centre;
    node.driftBySample = node.weight * with.sample;
    node.driftByDetector = node.weight * with.detector;
  }
  return nodes;
}

/// The rule needs many nodes to follow a line narrower than the tail, but a polynomial through a
/// few Chebyshev points follows the line across the tail. Sharing each node's weights among those
/// points gives the same sum at a fraction of the cost; the points far from the tail need fewer.
void condense(std::vector<PROFVAL::Level>& levels, const Interval& interval, double width) {
  const double offset = width / (2 * interval.halfLength);
  const double needed = 2 - std::log(kCondensingError) / std::asinh(offset);
  const std::vector<Node>& nodes = levels.front().nodes;
  if (!(needed < kWorthCondensing * countOf(nodes))) return;
  int copies = truncated(needed);
  const std::vector<Node> moments = momentsOf(nodes, copies, interval);
  levels.clear();
  for (;;) {
    const double reach = levels.empty() ? 0 : reachOf(copies, offset) * interval.halfLength;
    levels.push_back({reach, chebyshevNodes(moments, copies, interval)});
    if (copies <= kFewestCopies) break;
    copies = std::max(kFewestCopies, copies * 4 / 5);
  }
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
                      AxialRules& rules, bool heights, bool byMixing) {
  mixing_ = mixing;
  width_ = width;
  middle_ = centre;
  heights_ = heights;
  byMixing_ = byMixing;
  levels_.resize(1);
  levels_[0].reach = 0;
  std::vector<Node>& nodes = levels_[0].nodes;
  nodes.clear();

  const bool asymmetric =
      geometry.sample > 0 && geometry.detector > 0 && centre > 0 && centre < 180;
  const ConeTail tail(centre, geometry);
  if (asymmetric && tail.length() > kShortestTail) {
    tail.eachStretch([&](const Stretch& stretch) {
      const double points =
          std::max<double>(kFewestPoints, kPointsPerWidth * stretch.degrees / width);
      const int panels = truncated(std::ceil(points / kPointsInPanel));
      const std::vector<QuadratureNode>& rule = rules.withAtLeast(truncated(points / panels) + 1);
      for (int panel = 0; panel < panels; ++panel) {
        for (const QuadratureNode& point : rule) {
          for (const double side : {-1.0, 1.0}) {
            const double along = (2 * panel + 1 + side * point.abscissa) / (2 * panels);
            nodes.push_back(tail.nodeAt(std::lerp(stretch.from, stretch.to, along), along,
                                        (stretch.to - stretch.from) / (2 * panels) * point.weight,
                                        stretch));
          }
        }
      }
    });
  }
  if (!normalise(nodes)) {
    nodes = {{.angle = centre, .weight = 1, .drift = 1}};
    return;
  }
  // The far end moves with the heights and the Bragg angle, the Bragg angle with itself.
  const Motion end = tail.endMotion();
  const double towards = centre > tail.end() ? 1 : -1;
  const Interval interval{
      (centre + tail.end()) / 2,
      tail.length() / 2,
      {end.sample / 2, end.detector / 2, (1 + end.centre) / 2},
      {-towards * end.sample / 2, -towards * end.detector / 2, towards * (1 - end.centre) / 2}};
  middle_ = interval.middle;
  condense(levels_, interval, width_);
}

PROFVAL::Value PROFVAL::at(double x) const {
  const double distance = std::abs(x - middle_);
  const Level* level = &levels_.front();
  for (const Level& further : levels_) {
    if (further.reach > distance) break;
    level = &further;
  }
  const PseudoVoigtLine line(mixing_, width_, byMixing_);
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
      bySample += node.weightBySample * copy.value + node.driftBySample * copy.byCentre;
      byDetector += node.weightByDetector * copy.value + node.driftByDetector * copy.byCentre;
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
