#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lib/crystal/structure_factor.h"
#include "lib/magnetic/magnetic_structure_factor.h"
#include "pr/run.h"

namespace talvex {

/// What one reflection gives to one point.
struct Contribution {
  int reflection = 0;       ///< index in the phase's list
  double intensity = 0;     ///< |F|^2, or what stands for it
  double perIntensity = 0;  ///< counts at the point for each unit of that

  double counts() const { return intensity * perIntensity; }
};

/// The nuclear structure factors that a pass over one phase finds in one source, kept for the later
/// sources that have the same reflection and see the same scattering factors. The parameters do not
/// change within a pass, and the lists of reflections are made before the cycles and stay.
class SharedStructureFactors {
 public:
  SharedStructureFactors() = default;
  explicit SharedStructureFactors(const Phase& phase);

  /// Forgets the results of the previous pass, and notes which sources see the same scattering
  /// factors now: a refined scattering length is source 1's alone.
  void beginPass(const Phase& phase);

  /// The results for reflection `index` as `source` sees it, if an earlier source has found them.
  bool take(const Phase& phase, int source, int index, VariableRange atomVariables,
            NuclearSfResults& results) const;

  /// Keeps what `source` has found for reflection `index`, if a later source will want it.
  void keep(int source, int index, const NuclearSfResults& results);

 private:
  struct Slot {
    int foundIn = -1;  ///< the source, or -1 while none has
    NuclearSfResults results;
  };
  std::vector<int> slotOf_;  ///< by reflection, -1 for one that no other source shares
  std::vector<Slot> slots_;
  std::vector<std::vector<bool>> alike_;  ///< [source][other source], in this pass
};

/// The profile of one phase in one source, point after point in one pass.
///
/// A reflection is worked out when the points reach its window, and forgotten when they have left
/// it. So a point costs only the peak shape and one multiply-add for each variable that it feels.
class CALPRD {
 public:
  /// `shared`, if given, takes and gives the structure factors of the other sources in this pass.
  CALPRD(Run& run, int phase, int source, SharedStructureFactors* shared = nullptr);

  /// The sum of the phase's peaks at `x`, which must not lie below that of the previous call. Its
  /// derivatives are added to `byVariable`.
  double peakSum(double x, std::span<double> byVariable);

  /// The reflections that made the latest sum.
  std::span<const Contribution> contributions() const { return contributions_; }

  /// The index of the reflection whose window opens next.
  int nextReflection() const;

 private:
  /// One variable's derivative, as a multiple of something that the peak shape gives.
  struct Term {
    int variable = 0;
    double factor = 0;
  };
  struct ShapeTerm : Term {
    int parameter = 0;
  };
  /// How a shape parameter follows 1/d^2.
  struct ParameterRate {
    int parameter = 0;
    double rate = 0;
  };

  /// A reflection whose window holds the present point.
  struct OpenPeak {
    int reflection = 0;
    double closesAt = 0;
    double intensity = 0;
    double factor = 0;  ///< all that multiplies intensity times shape
    /// d ln(factor) / d(position) through what follows the peak: at constant wavelength the
    /// Lorentz factor and a table of absorption by 2 theta.
    double logFactorByPosition = 0;
    /// In time of flight, d ln(factor) / d(wavelength of the reflection): extinction and
    /// absorption.
    double logFactorByWavelength = 0;
    /// d ln(factor times intensity) / d(1/d^2) of the phase's cell, position and wavelength held:
    /// the temperature factor, the Lorentz factor of time of flight, and |F| through the
    /// scattering factors, the atoms' temperature factors and extinction.
    double logAreaByInverseDSquared = 0;
    /// d ln(factor) / d ln(reciprocal volume): the volume itself, and extinction.
    double logFactorByLogVolume = 1;
    PreparedPeak shape;
    std::vector<double> byAtomVariable;  ///< times the value of the shape, like `valueTerms`
    std::vector<Term> valueTerms;
    /// Of what moves the peak as the zero point does (both lines of a doublet alike, where the
    /// cell moves K alpha 2 at its own rate), taking with it the widths and the factor that
    /// follow the peak. Their sum by position is formed once at each point, from the slope of the
    /// shape, `logFactorByPosition` and these rates, and each such variable adds it times its term.
    std::vector<Term> placingTerms;
    std::vector<ParameterRate> widthsByPosition;
    double secondLineRate = 0;  ///< how fast the cell moves K alpha 2, less the rate of K alpha 1
    std::vector<ShapeTerm> shapeTerms;
    /// The cell and the propagation vector act mostly through 1/d^2, which moves the peak, its
    /// widths and its factor together. Their sum by 1/d^2 is formed once at each point, from
    /// these, and each such variable then adds it times its term.
    double positionByInverseDSquared = 0;
    double valueByInverseDSquared = 0;  ///< d ln(factor times intensity) / d(1/d^2), all told
    std::vector<ParameterRate> widthsByInverseDSquared;
    std::vector<Term> inverseDSquaredTerms;
  };

  /// `peakSum` with or without a factor at the point, which only laboratory X-rays have: elsewhere
  /// it is 1, and multiplying by it would change nothing but the time.
  template <bool kFactorAtPoint>
  double sumOfPeaks(double x, std::span<double> byVariable);
  void moveWindowsTo(double x);
  void open(int reflection);
  double lorentzFactor(const PeakCentre& centre, double inverseDSquared) const;
  double logLorentzFactorByPosition(const PeakCentre& centre) const;
  void findIntensity(int index, const PeakCentre& centre, OpenPeak& peak);
  /// The shape parameters of a peak that move with it or with the cell, and so are wanted for the
  /// derivatives of the zero point, the centre coefficients, the cell and the propagation vector.
  std::bitset<kMaxPeakParameters> movingOf(const PeakParameters& parameters) const;
  void findCellTerms(const Reflection& reflection, const PeakCentre& centre, OpenPeak& peak) const;
  QuadraticProducts directionalByProducts(const Reflection& reflection, const OpenPeak& peak) const;
  void findShapeTerms(const Reflection& reflection, OpenPeak& peak) const;
  void findPlacingTerms(const PeakCentre& centre, OpenPeak& peak) const;

  Run& run_;
  Phase& phase_;
  const Source& source_;
  const PhaseInSource& pair_;
  const PeakSetting setting_;
  const VariableRange atomVariables_;
  SharedStructureFactors* const shared_;
  std::optional<TTHMLX> polarisation_;
  /// The variables that move the peaks: the phase's own, or else those of the first phase.
  int zeroVariable_ = kNotRefined;
  std::vector<int> centreVariables_;
  int wavelengthVariable_ = kNotRefined;  ///< of neutrons of one wavelength
  bool placingRefined_ = false;           ///< a zero point or a centre coefficient
  /// In time of flight, whether a refined cell of the pair's own changes reflections' wavelengths.
  bool wavelengthRefined_ = false;
  /// Whether the phase's cell or propagation vector is refined.
  bool cellRefined_ = false;
  /// A copy of the magnetic structure whose propagation vector is moved a little, for how the
  /// magnetic term follows it; only where that is refined.
  mutable std::optional<MagneticStructure> shiftedMagnetism_;
  /// A copy of the crystal whose cell is moved a little, for how the parts of the intensity that
  /// look at the direction of the reflection follow the cell: the magnetic term, which neutrons
  /// see across that direction, and preferred orientation. Only where the cell is refined and the
  /// phase has either.
  mutable std::optional<Crystal> shiftedCrystal_;
  /// The reciprocal cells of those steps, for the magnetic term.
  mutable std::vector<CellShape> shiftedReciprocals_;
  /// The shape parameters that move with the peak or the cell, as the reflections show them.
  std::bitset<kMaxPeakParameters> movingParameters_;
  std::bitset<kMaxPeakParameters> refinedShapeParameters_;

  std::vector<int> waiting_;       ///< reflections not yet reached, the next to open last
  double nextChange_ = -HUGE_VAL;  ///< no window opens or closes before this
  std::vector<std::unique_ptr<OpenPeak>> open_;
  std::vector<std::unique_ptr<OpenPeak>> spare_;
  std::vector<Contribution> contributions_;
  NuclearSfResults nuclear_;
  MagneticSfResults magnetic_;  ///< stays empty when the source sees no moments
};

/// Stops the run, naming the shape parameter, when the parameters as they now are give a peak of
/// any phase in any source a width that is impossible, as the next cycle would. Only positions and
/// widths are worked out, never a peak's table; which peaks a point sees is found once, since
/// their windows and the excluded regions stay as they were set up.
class PossiblePeaks {
 public:
  explicit PossiblePeaks(const Run& run);
  void require(Run& run);

 private:
  std::vector<std::vector<Real>> fitted_;  ///< the abscissae of each source that are fitted
};

}  // namespace talvex
