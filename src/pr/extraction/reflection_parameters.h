#pragma once

#include "lib/lsq/shifts.h"
#include "pr/phase.h"

namespace talvex {

/// Shifts a reflection's width by the whole shift, unless that would take it below half its
/// value or above twice it, where a smooth map keeps it between a quarter and four times it.
/// `computedWidth`, which the peak coefficients would give, stands for a width that is not
/// positive. No fudge applies.
void ADF4G2(Refinable& width, double computedWidth, ShiftControl& shift);

/// The intensities and widths that single reflections refine.
namespace FAM4PR {
/// Shifts the parameter of this reflection that the code's genus names.
void shift(Reflection& reflection, ShiftControl& shift);
}  // namespace FAM4PR

}  // namespace talvex
