#pragma once

#include "lib/lsq/shifts.h"
#include "pr/phase.h"

namespace talvex {

/// Shifts a reflection's first width through a smooth map that keeps it positive, and that changes
/// little near `computedWidth`, which the peak coefficients would give. No fudge applies.
void ADF4G2(Refinable& width, double computedWidth, ShiftControl& shift);

/// The intensities and widths that single reflections refine.
namespace FAM4PR {
/// Shifts the parameter of this reflection that the code's genus names.
void shift(Reflection& reflection, ShiftControl& shift);
}  // namespace FAM4PR

}  // namespace talvex
