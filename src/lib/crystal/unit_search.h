#pragma once

#include "lib/crystal/asymmetric_unit.h"
#include "lib/crystal/laue_group.h"

namespace talvex {

/// Finds, by trying planes through and across the axes of the group, a cone that fills 1/n of all
/// directions and holds the typical reflection. Its boundary is still to be marked.
AsymmetricUnit findUnit(const LaueGroup& laue, const CellParameters& cell, const Vec3& typical);

}  // namespace talvex
