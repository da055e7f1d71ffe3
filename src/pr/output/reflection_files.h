#pragma once

#include "pr/run.h"

namespace talvex {

/// Writes the reflection files of a phase, one for each source that needs one.
void HKLEBO(const Run& run, int phase);

}  // namespace talvex
