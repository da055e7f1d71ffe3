#pragma once

#include <optional>

#include "pf/peak_table.h"

namespace talvex {

/// How far a peak reaches, in the units of the abscissa.
struct PeakExtent {
  double below = 0;  ///< the window, from the peak position
  double above = 0;
  double table = 0;         ///< the peak after its position, if further than the window
  double overlapWidth = 0;  ///< the width that neighbours are measured against
  double gaussian = 0;      ///< the standard deviation of the narrowest Gaussian
  double lorentzian = 0;    ///< the full width of the Lorentzian, all of them together
  double decay = 0;         ///< the longest time constant of an exponential tail
  /// What the Lorentzian adds to each of below, above and table: the part of the reach that is
  /// given up where a table of the most rows could not resolve the peak so far out.
  double lorentzianReach = 0;
};

/// A peak that is a convolution of several broadenings. The product of their transforms is turned
/// into a table once for each reflection, and every point is interpolated in that table.
class FourierPeak : public PeakShape {
 public:
  Window window(const PeakSetting& setting, const Peak& peak) const final;
  void prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const final;
  PeakValue evaluate(const PreparedPeak& prepared, double x) const final;
  /// Only the window: the parameters and the reach that make a table, without making it.
  void requirePossible(const PeakSetting& setting, const Peak& peak, PreparedPeak&) const final {
    window(setting, peak);
  }
  PairOverlap overlap(const PeakSetting& setting, const Peak& peak, double distance,
                      double strictLimit, double slackLimit) const final;

 protected:
  virtual PeakSpectrum spectrum(const Peak& peak, const PeakValues& p, double omega) const = 0;

  virtual PeakExtent extent(const PeakSetting& setting, const Peak& peak,
                            const PeakValues& p) const = 0;

  /// The parameters whose sum is the full width of the peak's Lorentzian; none if it has none.
  virtual std::bitset<kMaxPeakParameters> lorentzianWidths(const Peak&) const { return {}; }

  /// The power of the scale by which each parameter grows when the whole peak is stretched: 1 for
  /// a width, 0 for a share or an exponent.
  virtual PeakValues dimensions() const = 0;

  /// The order of the extrapolation: unless a shape says otherwise, the whole part of the
  /// tolerance of its first parameter.
  virtual int order(const PeakSetting& setting) const;

  virtual std::shared_ptr<const PeakTable> tabulate(const PeakSetting& setting, const Peak& peak,
                                                    const PeakValues& p,
                                                    std::bitset<kMaxPeakParameters> wanted) const;

 private:
  /// `parameters`, stopping the run if one of them has overflowed.
  PeakParameters finiteParameters(const PeakSetting& setting, const Peak& peak) const;

  /// `extent`, with the Lorentzian's reach held to what a table can resolve.
  PeakExtent heldExtent(const PeakSetting& setting, const Peak& peak, const PeakValues& p) const;

  TableReach reachOfTable(const PeakSetting& setting, const Peak& peak, const PeakValues& p,
                          std::bitset<kMaxPeakParameters> wanted) const;

 protected:
  /// The rows before and after the peak.
  struct Rows {
    int below = 0;
    int above = 0;
  };

  /// The table of a peak whose rows reach at least as far as `least`.
  std::shared_ptr<const PeakTable> tabulateWithRows(const PeakSetting& setting, const Peak& peak,
                                                    const PeakValues& p,
                                                    std::bitset<kMaxPeakParameters> wanted,
                                                    Rows least) const;

  /// The rows that the table of a peak would have; none where it can have no table.
  Rows rowsOf(const PeakSetting& setting, const Peak& peak, const PeakValues& p) const;

 private:
  /// All that a table depends on.
  struct Recipe {
    double position = 0;
    bool satellite = false;
    PeakValues parameters{};
    double reach = 0;
    int order = 0;
    Rows rows;
    std::bitset<kMaxPeakParameters> wanted;

    /// The same but for rounding.
    bool matches(const Recipe& other) const;
  };

  PeakTabulator tabulator_;
  /// In a cell of high symmetry many reflections in a row coincide, and one table serves them all.
  mutable std::optional<Recipe> latestRecipe_;
  mutable std::shared_ptr<const PeakTable> latestTable_;
};

}  // namespace talvex
