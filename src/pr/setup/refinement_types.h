#pragma once

#include "pr/run.h"
#include "pr/setup/l_cards.h"

namespace talvex {

/// Decides what the run is made of.
namespace REFSET {

/// Makes the sources that the L SORC card names, and a place for each of them in every phase.
void readSources(Run& run);

/// Chooses each source's peak position, and each phase's refinement type and peak shapes. A choice
/// that fails is a counted input error and leaves its routine null. Returns true when a positive
/// numeric L REFI asks for the points at which no peak is calculated.
bool readTypes(Run& run, const LCardGroups& cards);

}  // namespace REFSET

}  // namespace talvex
