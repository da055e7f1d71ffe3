#pragma once

#include <string>

#include "pr/model/corrections.h"
#include "pr/setup/l_cards.h"

/// The cards of the intensity corrections. Each `read` also lists its card, and each `listDefault`
/// says what holds without one. Sources and phases count from 0.
namespace talvex {

namespace PREFOR {
void read(const LCard& card, int phase, PreferredOrientation& texture, Listing& listing);
void listDefault(Listing& listing);
std::string newCard(int source, int phase, const PreferredOrientation& texture);
}  // namespace PREFOR

namespace EXCRPR {
void read(const LCard& card, SourceType source, ExtinctionCorrection& extinction, Listing& listing);
std::string newCard(int source, int phase, const ExtinctionCorrection& extinction);
}  // namespace EXCRPR

namespace ABCRPR {
/// A card of type 2 asks for the file that holds the table.
void read(const LCard& card, AbsorptionCorrection& absorption, FileTable& files, Listing& listing);
void listDefault(Listing& listing);
std::string newCard(const LCard& card, const AbsorptionCorrection& absorption);
}  // namespace ABCRPR

}  // namespace talvex
