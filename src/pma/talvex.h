#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace talvex {

/// One whole run, asking its questions on `screen` and taking the answers from `keyboard`.
/// Returns the exit status: 0 when the run completed, 1 when it stopped on an error. The program
/// takes no arguments; any that it is given are named as unused, and the run goes on.
int TALVEX(std::istream& keyboard, std::ostream& screen,
           std::span<const std::string> arguments = {});

}  // namespace talvex
