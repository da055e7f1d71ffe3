#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/io/listing.h"

namespace talvex {

inline constexpr int kLongestPath = 100;
inline constexpr int kLongestLeaf = 10;

/// What follows the last "/" of a path.
std::string leafOf(std::string_view path);

// A name that grows too long is reported on the listing and the terminal, and gives nothing.

/// `name` with each $VARIABLE replaced by its value in the environment.
std::optional<std::string> EXPAND(std::string_view name, Listing& listing);

/// The full path for a name that the user gave.
std::optional<std::string> FILPRO(std::string_view name, std::string_view defaultExtension,
                                  Listing& listing);

}  // namespace talvex
