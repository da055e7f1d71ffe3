#pragma once

#include <span>
#include <vector>

#include "lib/numerics/real.h"

namespace talvex {

/// The order of indices that makes the keys ascend (a heapsort).
std::vector<int> SORTX(std::span<const Real> keys);

}  // namespace talvex
