#pragma once

#include "pr/run.h"

namespace talvex {

/// Writes the new crystal data file: the cards that were read, with the refined values. The file
/// takes the place of an earlier one of its name only when the caller closes it, once the files
/// that it reads have been written. Null when no file is written: also when a card could not be
/// written, which is counted as an input error.
std::unique_ptr<OutputFile> NWINPR(const Run& run);

}  // namespace talvex
