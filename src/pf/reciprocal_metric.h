#pragma once

#include <optional>

#include "lib/crystal/cell.h"

namespace talvex {

/// A cell as a card gives it.
struct CellDimensions {
  Vec3 sides;
  Vec3 angles;  ///< in degrees
};

/// A* to F* of a cell; nothing if there can be no such cell, as when an angle is not between 0
/// and 180 degrees.
std::optional<QuadraticProducts> RCTORM(const CellDimensions& cell);

/// The cell with these A* to F*; nothing if there can be no such cell.
std::optional<CellDimensions> RMTORC(const QuadraticProducts& reciprocal);

}  // namespace talvex
