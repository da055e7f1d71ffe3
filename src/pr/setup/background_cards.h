#pragma once

#include <string>
#include <vector>

#include "pr/setup/l_cards.h"
#include "pr/source.h"

namespace talvex {

/// Reads and lists one L BACK card of a source.
void BACKIN(const LCard& card, BackgroundModel& background, Listing& listing);

namespace BACKPR {

/// Once all the cards are read: checks that the background can be calculated, and fits its spline.
void finish(BackgroundModel& background, const Instrument& instrument, Listing& listing);

/// The new form of a source's L BACK card with this `index`, on as many cards as it needs.
std::vector<std::string> newCards(const LCard& card, int index, const BackgroundModel& background);

}  // namespace BACKPR

/// A spline is 0 outside its table, which is never what was meant for a point that is fitted.
void warnOfPointsBeyondSpline(const Source& source, int index, Listing& listing);

}  // namespace talvex
