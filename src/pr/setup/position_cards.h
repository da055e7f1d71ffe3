#pragma once

#include <string>

#include "pr/run.h"
#include "pr/setup/l_cards.h"

/// The source-level cards that place the peaks: L ZERO, L PKCN and L WVLN. Sources and phases count
/// from 0.
namespace talvex {

namespace ZEROPR {
/// Reads and lists an L ZERO card.
void read(Run& run, const LCard& card);
std::string newCard(const std::string& head, const Refinable& zero);
}  // namespace ZEROPR

/// What an L PKCN or L WVLN card holds, which depends on its source.
enum class CentreCard {
  kType,             ///< the number of the routine
  kCoefficients,     ///< flight path and quadratic term, or the neutron wavelength
  kCell,             ///< a cell that one phase has in this source alone
  kXrayWavelengths,  ///< those of the K alpha lines
  kUnused,
};

CentreCard classifyCentreCard(const LCard& card, const Source& source);

/// Reads and lists an L PKCN or L WVLN card.
void readCentreCard(Run& run, const LCard& card);

/// Has every phase of a source a flight path or wavelength that can be used?
bool hasInstrumentCoefficients(const Run& run, int source);

/// The new form of an L PKCN or L WVLN card.
std::string newCentreCard(const Run& run, const LCard& card);

/// A card that gives one phase after the first its own instrument coefficients.
std::string newCoefficientsCard(const Run& run, int source, int phase);

}  // namespace talvex
