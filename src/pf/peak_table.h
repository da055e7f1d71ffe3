#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lib/numerics/fourier_transform.h"
#include "pf/hermite_table.h"
#include "pf/peak_shape.h"
#include "pf/peak_spectrum.h"

namespace talvex {

/// A peak of unit area and its derivatives, tabulated at equal steps on both sides of its position
/// and read by cubic Hermite interpolation, so that values and slopes are continuous everywhere.
struct PeakTable {
  /// Column 0 is the peak; column 1 + n its derivative by the nth live parameter.
  HermiteTable columns;
  PeakValues logStepByParameter{};
  /// The parameters whose derivatives are tabulated. The others give a derivative of 0 without
  /// being interpolated, which saves most of the work at a point.
  std::bitset<kMaxPeakParameters> liveColumns;
  std::array<int, kMaxPeakParameters> liveParameter{};  ///< of column 1 + n

  double step() const { return columns.step(); }
  double valueAt(int row) const { return columns.value(row, 0); }

  /// Never negative: these peaks are convolutions of densities, and where rounding leaves a value
  /// below zero the peak is taken as none.
  PeakValue at(double offset) const;

  /// False when impossible widths have left no step, or no finite peak.
  bool usable() const;
};

/// How a peak is tabulated. The step follows the parameters, and the small errors of the table
/// follow the step. The derivatives include that, or the least squares would not come to rest at
/// the minimum of what is really calculated.
struct TableReach {
  double below = 0;  ///< the least reach of the table before the peak
  double above = 0;  ///< and after it
  double step = 0;
  double period = 0;  ///< the least period of the transform, so that repeats of the tails stay out
  int rowsBelow = 0;  ///< the least rows before the peak, if more than below / step
  int rowsAbove = 0;  ///< and after it
  double lorentzian = 0;  ///< the full width of the Lorentzian, whose repeats are taken out
  std::bitset<kMaxPeakParameters> lorentzianParameters{};  ///< the widths that add up to it
  PeakValues logByParameter{};                             ///< the derivatives of ln(step)
  PeakValues stretch{};  ///< of each parameter with ln(scale), if the whole peak is stretched
};

/// Makes the table of a peak from its spectrum.
///
/// The transform repeats the peak every period, so the tails of its repeats come back into the
/// table. The period is made long enough that exponential tails are negligible there; the
/// repeats of a Lorentzian tail are taken out in closed form, and Richardson extrapolation over
/// one, two and four periods at the same step takes out most of what is left of them. The
/// frequencies of the shorter transforms are all among those of the longest, so the extrapolation
/// is made by weighting the spectrum, and only the longest is carried out.
class PeakTabulator {
 public:
  /// The most rows on either side of the peak.
  static constexpr int kMaxRows = 4096;

  /// Takes an angular frequency, which is never negative. Any callable that does so will serve.
  using Spectrum = std::function<PeakSpectrum(double omega)>;

  /// An `order` of 2 or 3 extrapolates from that many periods; any other does not extrapolate.
  /// Derivatives that are not `wanted` are left at 0.
  template <class SpectrumOf>
  std::shared_ptr<const PeakTable> tabulate(const SpectrumOf& spectrum, const TableReach& reach,
                                            int order,
                                            std::bitset<kMaxPeakParameters> wanted) const {
    const std::optional<Layout> layout = layoutOf(reach, order);
    if (!layout) return unusable(reach.step);
    samples_.resize(layout->frequencies);
    for (int k = 0; k < layout->frequencies; ++k) samples_[k] = spectrum(k * layout->spacing);
    return transformed(*layout, reach, order, wanted);
  }

 private:
  /// The rows of a table and the transform that makes them.
  struct Layout {
    int rowsBelow = 0;
    int rowsAbove = 0;
    int shortest = 0;     ///< the points of the shortest transform extrapolated from
    int length = 0;       ///< and of the one carried out
    int frequencies = 0;  ///< 0, 1 ... length / 2 times the spacing
    double spacing = 0;   ///< of the angular frequencies
  };

  /// None where the step or the reach leave no table.
  std::optional<Layout> layoutOf(const TableReach& reach, int order) const;
  /// A table without rows, which is not usable.
  static std::shared_ptr<const PeakTable> unusable(double step);
  /// The table from the spectrum in `samples_`.
  std::shared_ptr<const PeakTable> transformed(const Layout& layout, const TableReach& reach,
                                               int order,
                                               std::bitset<kMaxPeakParameters> wanted) const;

  const FT01A& transformOf(int length) const;
  const std::vector<double>& weightsOf(int shortest, int order) const;

  /// Made as lengths are first needed, and kept.
  mutable std::map<int, FT01A> transforms_;
  mutable std::map<std::pair<int, int>, std::vector<double>> weights_;
  /// The spectrum, the weights of its frequencies and the input of the transform, for one table
  /// at a time: kept so that a table allocates only its own rows.
  mutable std::vector<PeakSpectrum> samples_;
  mutable std::vector<double> rising_;
  mutable std::vector<double> falling_;
  mutable std::vector<Complex> values_;
};

}  // namespace talvex
