#pragma once

#include "lib/crystal/cell.h"

namespace talvex {

/// Lists both cells, with those of the products and matrices that are news after this derivation.
void listCell(const CellParameters& cell, Space derived, GivenAs given, Listing& listing);

}  // namespace talvex
