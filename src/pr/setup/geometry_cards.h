#pragma once

#include <vector>

#include "lib/lsq/constraint_lists.h"
#include "pr/setup/l_cards.h"

namespace talvex {

/// Reads the run's L SLAK card, which is the first in the file, in whichever section it stands.
SlackOptions readSlackOptions(const LCardGroups& cards, Listing& listing);

/// Reads the geometric slack constraints among the L cards of a phase.
GeometryConstraintLists readGeometricConstraints(const std::vector<LCard>& cards,
                                                 const Crystal& crystal,
                                                 const SlackOptions& options, Listing& listing);

}  // namespace talvex
