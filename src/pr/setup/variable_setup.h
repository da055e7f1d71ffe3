#pragma once

#include "pr/run.h"

namespace talvex {

/// Once every phase has its reflections: makes the vocabulary, and reads what symmetry and the
/// L RELA, L FUDG, L FIX and L VARY cards ask for. Stops the run on any input error.
void readRequests(Run& run);

/// Makes the least-squares variables and tells each parameter which one it is.
void makeVariables(Run& run);

}  // namespace talvex
