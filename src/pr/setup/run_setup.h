#pragma once

#include "pr/run.h"

namespace talvex {

/// Reads the crystal data file and the observations, and makes the reflection lists and the
/// variables: all that comes between the banner and the first cycle.
void SETUP_TALVEX(Run& run);

/// The length of the rules that part the stages of the listing.
inline constexpr int kRuleWidth = 60;

/// Writes a row of one character between blank lines.
void WRLINE(TextOutput& output, int linesBefore, int count, char character, int linesAfter);

}  // namespace talvex
