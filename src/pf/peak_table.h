#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lib/numerics/fourier_transform.h"
#include "pf/peak_shape.h"
#include "pf/peak_spectrum.h"

namespace talvex {

/// Which row is the middle one of the three that a point is interpolated from.
enum class MiddleRow { kTowardPeak, kNearest };

/// A peak of unit area and its derivatives, from 32 steps below its position to 31 steps above.
struct PeakTable {
  static constexpr int kRows = 64;
  static constexpr int kPeakRow = kRows / 2;

  /// The value, then its derivative with respect to each parameter.
  using Row = std::array<double, 1 + kMaxPeakParameters>;

  double step = 0;
  PeakValues logStepByParameter{};
  std::array<Row, kRows> rows;  ///< left to whoever makes the table
  /// The parameters whose columns may hold anything but 0. The others give a derivative of 0
  /// without being interpolated, which saves most of the work at a point.
  std::bitset<kMaxPeakParameters> liveColumns = std::bitset<kMaxPeakParameters>().set();

  /// By a parabola through three rows; 0 where the table does not hold all three.
  PeakValue at(double offset, MiddleRow middle) const;

  /// False when impossible widths have left no step, or no finite peak.
  bool usable() const;
};

/// The weights of the nodes at -1, 0 and 1 in the parabola through them, taken at `p`.
inline std::array<double, 3> parabolaWeights(double p) {
  return {0.5 * p * (p - 1), 1 - p * p, 0.5 * p * (p + 1)};
}

/// How far a table reaches on each side. The step follows the parameters, and the small errors of
/// the table follow the step. The derivatives include that, or the least squares would not come to
/// rest at the minimum of what is really calculated.
struct TableReach {
  double distance = 0;
  PeakValues logByParameter{};  ///< the derivatives of ln(distance)
  PeakValues stretch{};  ///< of each parameter with ln(scale), if the whole peak is stretched
};

/// Makes the table of a peak from its spectrum.
///
/// A transform of 64 points repeats the peak every 64 steps, so the tails of its repeats come back
/// into the table. Richardson extrapolation removes most of that with transforms of 128 and 256
/// points at the same step. Their frequencies are all among those of the longest, so the
/// extrapolation is made by weighting the spectrum, and only the longest is carried out.
class PeakTabulator {
 public:
  /// Takes an angular frequency, which is never negative.
  using Spectrum = std::function<PeakSpectrum(double omega)>;

  PeakTabulator();

  /// An `order` of 2 or 3 extrapolates from that many lengths; any other does not extrapolate.
  /// Derivatives that are not `wanted` are left at 0.
  std::shared_ptr<const PeakTable> tabulate(const Spectrum& spectrum, const TableReach& reach,
                                            int order,
                                            std::bitset<kMaxPeakParameters> wanted) const;

 private:
  struct Rule {
    explicit Rule(const std::vector<double>& richardsonWeights);

    /// The columns are real, so two share one transform as its real and imaginary parts.
    /// Column 0 must come first: it clears the rest.
    void fillColumns(const std::vector<PeakSpectrum>& samples, int first, std::optional<int> second,
                     PeakTable& table) const;

    int length;
    FT01A transform;
    std::vector<double> weights;  ///< of the frequencies 0, 1, 2 ... and of their negatives
  };

  std::array<Rule, 3> rules_;
};

}  // namespace talvex
