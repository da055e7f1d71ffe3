#pragma once

#include <vector>

#include "pr/run.h"
#include "pr/setup/l_cards.h"

namespace talvex {

/// Reads the L cards of a phase and supplies the defaults. Then any input error stops the run.
void STLSPR(Run& run, int phase, const std::vector<LCard>& cards);

}  // namespace talvex
