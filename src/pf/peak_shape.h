#pragma once

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/crystal/cell.h"
#include "pf/peak_position.h"

namespace talvex {

inline constexpr int kMaxPeakParameters = 8;
inline constexpr int kMaxPeakCoefficients = 7;
inline constexpr int kMaxOwnWidths = 2;

/// The parameters of a peak shape, in the order of their genera.
struct ShapeDeclaration {
  struct Parameter {
    std::string word;
    int coefficientCount = 0;
    std::vector<std::string> coefficientWords = {};  ///< none when they are only numbered
  };

  std::vector<Parameter> parameters;
  int ownWidths = 1;              ///< how many widths each reflection of a SAPS or APES phase has
  bool hasMonochromator = false;  ///< TTHM is a parameter of the source
  bool wideTolerance = false;     ///< new cards give the tolerance the field of a coefficient
};

/// What the L PKFN cards give for one phase and source.
struct PeakFunctionTable {
  struct Parameter {
    Real tolerance = 0;  ///< mostly how far the peak reaches, in units of this parameter
    std::vector<Refinable> coefficients;
  };

  std::vector<Parameter> parameters;  ///< as the shape declares them
};

/// The phase and source that a shape is working for.
struct PeakSetting {
  const PeakFunctionTable& table;
  const Instrument& instrument;
  const PeakCentreParameters& centre;
  const CellParameters& cell;
  int NFFT = 1;   ///< the order of extrapolation of the shapes that honour it
  int phase = 0;  ///< from 0, like `source`; both serve messages
  int source = 0;

  double coefficient(int parameter, int j) const {
    return table.parameters[parameter].coefficients[j].value;
  }
  double tolerance(int parameter) const { return table.parameters[parameter].tolerance; }
};

/// One reflection as a shape sees it.
struct Peak {
  Vec3 indices;
  bool satellite = false;
  PeakCentre centre;
  /// Widths that this reflection refines for itself, in place of the computed ones.
  std::array<std::optional<double>, kMaxOwnWidths> ownWidths = {};
};

/// The values of a shape's parameters for one reflection.
struct PeakParameters {
  std::array<double, kMaxPeakParameters> value{};
  /// [parameter][coefficient]; zeros for a parameter that an own width has replaced.
  std::array<std::array<double, kMaxPeakCoefficients>, kMaxPeakParameters> byCoefficient{};
  /// For each own width: the parameter whose derivative is also the width's (-1 if the shape makes
  /// no use of the width), and what the coefficients alone would make it.
  std::array<int, kMaxOwnWidths> widthParameter{-1, -1};
  std::array<double, kMaxOwnWidths> computedWidth{};
  /// How each value moves with the peak's position, the coefficients held: the widths of peaks at
  /// constant wavelength follow the Bragg angle. 0 for a parameter that an own width has replaced.
  std::array<double, kMaxPeakParameters> byPosition{};
  /// How each value moves with the flight path of time of flight beyond what `byPosition` gives:
  /// the shift of function 5 is a length of time, and so in proportion to the path.
  std::array<double, kMaxPeakParameters> byFlightPath{};
  /// In time of flight, how each value moves with the wavelength of the reflection, which the cell
  /// moves.
  std::array<double, kMaxPeakParameters> byWavelength{};
  /// How each value follows the cell beyond the position and the wavelength, the indices held:
  /// [parameter][A* to F* of the cell that the shape is given]. Only shapes that look at the
  /// direction of the reflection have these.
  std::array<QuadraticProducts, kMaxPeakParameters> byCellProduct{};
  /// The same with respect to the indices, the cell held: how a satellite's value follows the
  /// propagation vector.
  std::array<Vec3, kMaxPeakParameters> byIndices{};
};

/// The stretch of the abscissa in which a peak is calculated, both ends included.
struct Window {
  double low = 0;
  double high = 0;
};

/// All that a shape works out once for a reflection. One is used again and again, always with the
/// same shape, so its storage is allocated only once.
struct PreparedPeak {
  /// Each shape derives its own constants, nodes or table from this.
  struct Work {
    virtual ~Work() = default;
  };

  /// Set by the caller: the parameters whose derivatives it will use. Others may be left at 0.
  std::bitset<kMaxPeakParameters> wanted = std::bitset<kMaxPeakParameters>().set();
  PeakParameters parameters;
  std::unique_ptr<Work> work;

  template <class ShapeWork>
  ShapeWork& workAs() {
    if (!work) work = std::make_unique<ShapeWork>();
    return static_cast<ShapeWork&>(*work);
  }
  template <class ShapeWork>
  const ShapeWork& workAs() const {
    return static_cast<const ShapeWork&>(*work);
  }
};

/// A normalised peak at one point. The derivatives are those of the value itself, the parameters
/// held.
struct PeakValue {
  double value = 0;
  double byPosition = 0;  ///< when the whole peak moves, as with the zero point
  std::array<double, kMaxPeakParameters> byParameter{};
  /// The part of `byPosition` that comes from a second line (K alpha 2). The zero point moves it
  /// as far as the first, but a change of the cell at its own rate.
  double bySecondLine = 0;
};

struct PairOverlap {
  bool coincide = false;
  double weight = 0;
};

/// A peak-shape function. Widths that are impossible stop the run, naming word, phase and source.
class PeakShape {
 public:
  virtual ~PeakShape() = default;

  virtual ShapeDeclaration declare() const = 0;

  /// Called before each pass over the points, for a shape that keeps a grid over the whole range.
  virtual void beginPass(const PeakSetting&) {}

  virtual PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const = 0;

  virtual Window window(const PeakSetting& setting, const Peak& peak) const = 0;

  /// Once for each reflection and pass. Fills `prepared.parameters` and the shape's own work.
  virtual void prepare(const PeakSetting& setting, const Peak& peak,
                       PreparedPeak& prepared) const = 0;

  /// Once for each point.
  virtual PeakValue evaluate(const PreparedPeak& prepared, double x) const = 0;

  /// Stops the run, as `prepare` would, if the parameters give this peak an impossible width.
  /// `scratch` is the caller's, kept from one peak to the next so that its work is made once.
  virtual void requirePossible(const PeakSetting& setting, const Peak& peak,
                               PreparedPeak& scratch) const {
    scratch.wanted.reset();
    prepare(setting, peak, scratch);
  }

  /// How a neighbour at `distance` overlaps this peak, the two limits being in peak widths.
  virtual PairOverlap overlap(const PeakSetting& setting, const Peak& peak, double distance,
                              double strictLimit, double slackLimit) const = 0;
};

/// The shape that an "L PKFN TYPE" card chooses; null when there is none.
std::unique_ptr<PeakShape> PFXX(SourceType source, int number);

}  // namespace talvex
