#pragma once

#include <vector>

#include "lib/cards/card_store.h"

namespace talvex {

/// Answers an "M GET" card: asks for a saved map file and returns its cards, with the title and
/// the relevant M cards of `own` merged in. They take the place of the section.
std::vector<Card> MAJUST(const CardSection& own, FileTable& files, Listing& listing);

}  // namespace talvex
