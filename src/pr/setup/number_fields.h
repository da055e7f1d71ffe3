#pragma once

#include <optional>
#include <string_view>

namespace talvex {

/// Takes the first field off the front of `line`. Blanks, or one comma among them, part the fields.
std::string_view takeField(std::string_view& line);

/// The number that makes up the whole of `field`, if one does; it need not be finite. Observation
/// files come from other programs, so unlike a number on a card it may have any number of decimals.
std::optional<double> numberIn(std::string_view field);

}  // namespace talvex
