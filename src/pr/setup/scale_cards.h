#pragma once

#include <string>
#include <vector>

#include "pr/run.h"
#include "pr/setup/l_cards.h"

/// The cards of the scale factors and the overall temperature factor. Each `read` also lists its
/// card. Sources and phases count from 0.
namespace talvex {

/// The one L SCAL card, which holds the scales of all the sources.
namespace LSSCAL {
void read(const LCard& card, std::vector<Source>& sources, Listing& listing);
/// Counts an input error if the card is missing, and stops the run if there are two.
void checkCount(const std::vector<LCard>& cards, Listing& listing);
std::string newCard(const std::string& head, const std::vector<Source>& sources);
}  // namespace LSSCAL

/// The L SPHA card: the scale of a phase.
namespace LPSCAL {
void read(const LCard& card, int phase, Refinable& scale, Listing& listing);
std::string newCard(const std::string& head, const Refinable& scale);
}  // namespace LPSCAL

/// The L TFAC card: the overall temperature factor of a phase in a source.
namespace PTFAC {
void read(const LCard& card, Refinable& temperatureFactor, Listing& listing);
void listDefault(Listing& listing);
std::string newCard(int source, int phase, const Refinable& temperatureFactor);
}  // namespace PTFAC

}  // namespace talvex
