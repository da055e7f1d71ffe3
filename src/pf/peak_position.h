#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/cards/card_reader.h"
#include "lib/crystal/cell.h"
#include "lib/numerics/vector3.h"
#include "pf/instrument.h"

namespace talvex {

/// Time of flight of a neutron, in microseconds per metre and angstrom.
inline constexpr double TOFCON = 252.777;

inline constexpr int kMaxCentreCoefficients = 8;

/// What places the peaks of one phase in one source.
struct PeakCentreParameters {
  Refinable zero;
  /// First those of the instrument (flight path and quadratic term, or the neutron wavelength),
  /// then A* to F* if an "L PKCN CELL" card gave the pair a cell of its own.
  std::vector<Refinable> coefficients;
};

/// Where one peak lies, and how that depends on the parameters (on the zero point, one to one).
struct PeakCentre {
  double position = 0;
  double dStar = 0;       ///< from the pair's own cell, if it has one
  double wavelength = 0;  ///< for time of flight, that of this reflection
  /// Derivative with respect to 1/d^2 of the phase's cell; 0 when the pair has its own.
  double byInverseDSquared = 0;
  std::array<double, kMaxCentreCoefficients> byCoefficient{};
  std::optional<double> alpha2;  ///< position of the K alpha 2 line, where there is one
  double alpha2ByPosition = 1;   ///< how fast that moves with `position` as the cell changes
  /// In time of flight, how fast `wavelength` moves with `position` as the cell that places the
  /// peak changes; 0 at constant wavelength, and then the shapes give no rates by the wavelength.
  double wavelengthByPosition = 0;
};

/// One way to place peaks. `values` stands after the word and qualifiers of an L PKCN or L WVLN
/// card.
class PeakPosition {
 public:
  virtual ~PeakPosition() = default;

  /// How many coefficients belong to the instrument, and so to every phase alike.
  virtual int instrumentCoefficients() const = 0;

  /// False for a routine whose instrument coefficients cannot be refined.
  virtual bool refinable() const { return true; }

  /// Reads and lists a card of instrument coefficients.
  virtual void read(CardReader values, PeakCentreParameters& parameters,
                    Listing& listing) const = 0;

  /// The new form of that card; `head` is its text up to the numbers. For neutrons of one
  /// wavelength it is always an L WVLN card.
  virtual std::string newCard(const std::string& head,
                              const PeakCentreParameters& parameters) const = 0;

  /// Can a phase have a cell of its own in this source?
  virtual bool takesCell() const { return false; }

  /// The peak of reflection `h`; nothing when the wavelength cannot reach it.
  virtual std::optional<PeakCentre> locate(const Instrument& instrument,
                                           const PeakCentreParameters& parameters, const Vec3& h,
                                           double dStar) const = 0;

  /// The largest sin(theta)/lambda in the source's range; 0 if the range sets no limit.
  virtual double largestSinThetaOverLambda(const Instrument& instrument,
                                           const PeakCentreParameters& parameters) const = 0;

  /// Reads the six numbers of an "L PKCN CELL" card.
  void readCell(CardReader values, PeakCentreParameters& parameters, Listing& listing) const;

  /// The new form of that card.
  std::string newCellCard(const std::string& head, const PeakCentreParameters& parameters) const;

 protected:
  /// Reads and stores the instrument coefficients. The first must be given and above zero; `what`
  /// names it when it is not.
  void readInstrument(CardReader values, std::string_view what, PeakCentreParameters& parameters,
                      Listing& listing) const;

  /// The first instrument coefficient. Stops the run, naming `what`, unless it is above zero.
  static double leadingCoefficient(const PeakCentreParameters& parameters, std::string_view what);

  /// The d* of reflection `h` in the pair's own cell, or `dStar` if it has none.
  double effectiveDStar(const PeakCentreParameters& parameters, const Vec3& h, double dStar) const;

  /// Hands the derivative with respect to 1/d^2 to whichever cell placed the peak.
  void setCellDerivatives(const PeakCentreParameters& parameters, const Vec3& h,
                          double byInverseDSquared, PeakCentre& centre) const;

  /// `head`, ending in `word`.
  static std::string endingIn(const std::string& head, std::string_view word);

 private:
  /// A* to F* of the pair's own cell, if it has one.
  std::optional<QuadraticProducts> ownCell(const PeakCentreParameters& parameters) const;
};

/// The routine that an "L PKCN TYPE" card chooses; null when there is none.
std::unique_ptr<PeakPosition> PCXX(SourceType source, int number);

}  // namespace talvex
