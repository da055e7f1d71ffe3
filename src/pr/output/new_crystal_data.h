#pragma once

#include "pr/run.h"

namespace talvex {

/// Writes the new crystal data file: the cards that were read, with the refined values.
void NWINPR(const Run& run);

}  // namespace talvex
