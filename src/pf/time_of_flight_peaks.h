#pragma once

#include <memory>

#include "pf/peak_shape.h"

namespace talvex {

/// Time-of-flight peak function 1, 2, 3, 4, 5, 6, 8, 12 or 92; null for any other number.
std::unique_ptr<PeakShape> timeOfFlightShape(int number);

}  // namespace talvex
