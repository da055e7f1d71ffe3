#pragma once

#include <map>
#include <string>
#include <vector>

#include "pr/run.h"

namespace talvex {

/// For the record of each L card, the cards that take its place in the new crystal data file.
///
/// A refined value that no card holds gets a card of its own. That comes after the last L card of
/// its section, where its qualifiers cannot reach any other.
std::map<int, std::vector<std::string>> newLCards(const Run& run);

}  // namespace talvex
