#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/cards/card_store.h"

namespace talvex {

/// Asks for the new crystal data file, which appears when it is closed. Null for an empty answer.
std::unique_ptr<OutputFile> NEWCD(FileTable& files);

/// An I card with its CYC1 item, if it has one, moved on to the cycle after `lastCycle`. A card
/// that the longer number would take past column 80, even closed up, is counted as an input error
/// that says how much to shorten it, and gives nothing.
std::optional<std::string> OTPUTI(const Card& card, int lastCycle, Listing& listing);

}  // namespace talvex
