#pragma once

#include <iosfwd>

namespace talvex {

/// One whole run, asking its questions on `screen` and taking the answers from `keyboard`.
/// Returns the exit status: 0 when the run completed, 1 when it stopped on an error.
int TALVEX(std::istream& keyboard, std::ostream& screen);

}  // namespace talvex
