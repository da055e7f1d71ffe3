#pragma once

#include <optional>
#include <string>

/// All that the program asks of the operating system apart from files and the terminal.
namespace talvex::platform {

/// The value of an environment variable, if it is set.
std::optional<std::string> environmentVariable(const std::string& name);

/// The local date and time in 24 characters: "Sat Dec  5 09:30:00 2026".
std::string dateAndTime();

/// Seconds on a clock that never runs backwards.
double clockSeconds();

/// Seconds of processor time that the program has used.
double processorSeconds();

}  // namespace talvex::platform
