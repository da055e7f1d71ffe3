#pragma once

#include "lib/lsq/normal_matrix.h"
#include "pr/run.h"

namespace talvex {

/// Shifts every variable and lists the result, also in `refinedValues` if that is not null.
/// Returns the largest shift over esd. A value that is not finite stops the run.
double APSHPR(Run& run, const NormalMatrix& inverse, const LsqSolution& solution,
              TextOutput* refinedValues);

}  // namespace talvex
