#pragma once

#include "lib/lsq/run_control.h"

namespace talvex {

/// Reads and lists the I-card items: those of any least squares, then those of a profile. The item
/// ZBAK overrides `includeZeroPeakPoints`, which is only listed.
RunControl IICD2(const InstructionCardValues& instructions, bool includeZeroPeakPoints,
                 Listing& listing);

}  // namespace talvex
