#pragma once

#include "lib/io/files.h"
#include "pr/source.h"

namespace talvex {

/// Asks for the observation file of a source (`index` from 0) and reads its points; a
/// calculate-only run makes them from the source's range instead.
void INOBPD(Source& source, int index, bool calculateOnly, FileTable& files, Listing& listing);

}  // namespace talvex
