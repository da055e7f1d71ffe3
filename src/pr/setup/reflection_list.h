#pragma once

#include "pr/run.h"

namespace talvex {

/// Reads or generates the reflections of a phase in a source, and appends them to its list.
void INRFPD(Run& run, int phase, int source);

/// Lists them, if the PRFC item asks for it.
void REFOUT(const Run& run, int phase, int source);

}  // namespace talvex
