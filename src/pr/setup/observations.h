#pragma once

#include <optional>

#include "lib/io/files.h"
#include "pr/source.h"

namespace talvex {

/// In one source. Far more than any instrument gives; it keeps a mistake from filling the memory.
inline constexpr int kMaxPoints = 1000000;

/// Asks for the observation file of a source (`index` from 0) and reads its points; a
/// calculate-only run makes them from the source's range instead.
void INOBPD(Source& source, int index, bool calculateOnly, FileTable& files, Listing& listing);

/// The place for a reader of your own, chosen by "L OTYP 0". It gives the abscissa, count and esd
/// of the next point, or nothing when there are no more. This one reads nothing.
std::optional<ObservationRecord> QPRIN(InputFile& file);

}  // namespace talvex
