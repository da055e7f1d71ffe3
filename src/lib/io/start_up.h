#pragma once

#include <memory>
#include <string_view>

#include "lib/io/files.h"

namespace talvex {

/// Asks for the listing file, sends the listing there and prints the banner. The caller keeps the
/// file for as long as the listing is used.
std::unique_ptr<OutputFile> INITIL(std::string_view programName, FileTable& files,
                                   Listing& listing);

}  // namespace talvex
