#pragma once

#include "pr/run.h"

namespace talvex {

/// Reads the crystal data file and the observations, and makes the reflection lists and the
/// variables: all that comes between the banner and the first cycle.
void SETUP_TALVEX(Run& run);

}  // namespace talvex
