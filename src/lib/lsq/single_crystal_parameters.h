#pragma once

#include <array>
#include <string>
#include <vector>

#include "lib/cards/card_store.h"
#include "lib/lsq/requests.h"
#include "lib/lsq/shifts.h"

// The parameters of a refinement against single-crystal structure factors. A profile refinement
// has its own temperature factor, extinction and scales, and uses none of these.

namespace talvex {

struct OverallTempFactor {
  Refinable value;
  bool cardGiven = false;
};

/// The overall isotropic temperature factor of a phase.
namespace LLTFAC {
/// From an L TFAC card.
OverallTempFactor read(const Card& card, Listing& listing);
/// When there is no such card.
OverallTempFactor assumeNone(Listing& listing);
/// Fixes a factor that no card gave. `phase` is numbered from 1, as in a code.
void fixIfAbsent(const OverallTempFactor& factor, int phase, FixAndConstraintLists& requests);
void shift(OverallTempFactor& factor, ShiftControl& shift);
std::string newCard(const OverallTempFactor& factor);
}  // namespace LLTFAC

/// Records the variable of the overall temperature factor.
void LLTFACV(OverallTempFactor& factor, int variable);
/// Leaves it without one.
void LLTFACZ(OverallTempFactor& factor);

/// Extinction after Becker and Coppens (1974).
struct ExtinctionModel {
  /// In the order of the E-card types 0 to 4.
  enum class Type { kNone, kLorentzian, kGaussian, kLorentzianThreeRadii, kGaussianThreeRadii };

  Type type = Type::kNone;
  Refinable domainRadius;
  Refinable mosaicSpread;
  std::array<Real, 2> furtherRadii{};  ///< of a type with three radii
  Real coherentOverlap = 0;            ///< likewise

  bool lorentzian() const {
    return type == Type::kLorentzian || type == Type::kLorentzianThreeRadii;
  }
  bool hasThreeRadii() const { return type >= Type::kLorentzianThreeRadii; }
};

/// What the extinction of one reflection depends on besides its amplitude.
struct ExtinctionGeometry {
  double reflectionFactor = 0;  ///< Q
  double wavelength = 1;
  double coefficientA = 0;
  double coefficientB = 0;
};

/// The factor Y on a structure amplitude, with its derivatives divided by Y.
struct ExtinctionFactor {
  double value = 1;
  double byAmplitude = 0;
  double byRadius = 0;
  double bySpread = 0;
};

/// Reads and lists the E card of a phase.
ExtinctionModel INPUTE(const CardSection& cards, Listing& listing);

/// The extinction correction.
namespace EXTINC {
/// The derivatives hold at a radius or spread of 0 too, from which a refinement may start.
ExtinctionFactor evaluate(const ExtinctionModel& model, const ExtinctionGeometry& geometry,
                          double amplitude);
void shiftRadius(ExtinctionModel& model, ShiftControl& shift);
void shiftSpread(ExtinctionModel& model, ShiftControl& shift);
std::string newCard(const ExtinctionModel& model);
}  // namespace EXTINC

/// The two refinable parameters of the extinction model, numbered as their species.
enum class ExtinctionParameter { kDomainRadius = 1, kMosaicSpread = 2 };

/// Records the variable of one of them.
void EXTINCV(ExtinctionModel& model, ExtinctionParameter parameter, int variable);
/// Leaves both without one.
void EXTINCZ(ExtinctionModel& model);

inline constexpr int kMaxScaleFactors = 20;
inline constexpr int kMaxScaleCards = 10;

struct ScaleFactorData {
  std::vector<Refinable> scales;
  std::vector<int> cardStarts;  ///< the index of the first scale of each L SCAL card
  int cardsWritten = 0;
};

/// The scale factors of the sets of reflections.
namespace LLSCAL {
/// Adds the scales of one L SCAL card.
void read(ScaleFactorData& data, const Card& card, Listing& listing);
/// When there is no such card.
ScaleFactorData assumeOne(Listing& listing);
/// Shifts the scale whose number is the code's species.
void shift(ScaleFactorData& data, ShiftControl& shift);
/// What replaces the next of the cards that were read.
std::vector<std::string> nextNewCards(ScaleFactorData& data);
/// The card to add to a file that had none; nothing for any other file.
std::vector<std::string> addedCards(const ScaleFactorData& data);
}  // namespace LLSCAL

/// Records the variable of scale factor `scale`, numbered from 1 as on the cards.
void LLSCALV(ScaleFactorData& data, int scale, int variable);
/// Leaves every scale factor without one.
void LLSCALZ(ScaleFactorData& data);

}  // namespace talvex
