#pragma once

#include <string>
#include <vector>

#include "pr/run.h"
#include "pr/setup/l_cards.h"

namespace talvex {

/// Reads the source-level L cards, supplies the defaults and counts what is missing as errors.
void STLSP0(Run& run, const std::vector<LCard>& cards);

/// The new form of an L RTYP card: reflections that this run has saved are read by the next.
std::string newRangeCard(const LCard& card, SourceType source, Listing& listing);

/// The reflection-input type of the new L RTYP card for one of type `type`.
int nextReflectionInput(int type);

}  // namespace talvex
