#pragma once

#include "pr/run.h"

namespace talvex {

/// Once every phase has its reflections: makes the vocabulary, and reads what symmetry and the
/// L RELA, L FUDG, L FIX and L VARY cards ask for. Stops the run on any input error.
void readRequests(Run& run);

/// Makes the least-squares variables and tells each parameter which one it is.
void makeVariables(Run& run);

/// Between cycles, brings the relations among the angles of magnetic moments up to date. The
/// variables and the number of basic ones stay as they are.
void renewAngleRelations(Run& run);

}  // namespace talvex
