#pragma once

#include <vector>

#include "pr/run.h"

namespace talvex {

/// The stored value that a whole code names; null when the run has no such parameter or cannot
/// refine it. Atom parameters are not found here: F2VAR8 and F2SHFT look after them.
Refinable* parameterOf(Run& run, const ParameterCode& code);

/// Every parameter that the run can refine, phase by phase and family by family. The sources' own
/// come at the end of the first phase.
std::vector<ParameterCode> RUNPAR(Run& run);

}  // namespace talvex
