#pragma once

#include "pr/run.h"

namespace talvex {

/// Writes the reflection files of a phase, one for each source that needs one. While a new crystal
/// data file is being written, each list that it will read must be given a name.
void HKLEBO(const Run& run, int phase, bool newCardsWritten);

}  // namespace talvex
