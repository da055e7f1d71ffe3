#pragma once

#include <optional>

#include "lib/lsq/parameter_code.h"
#include "lib/numerics/real.h"

namespace talvex {

/// What an L FUDG card asks for a parameter.
struct Fudge {
  double factor = 1;  ///< on the shift
  std::optional<double> lowest;
  std::optional<double> highest;
};

/// One parameter's shift on its way to the parameter's owner, and what came of it. The owner leaves
/// all four numbers in the units that the user knows the parameter by.
struct ShiftControl {
  ParameterCode code;
  double shift = 0;
  double esd = 0;
  Fudge fudge;
  double oldValue = 0;
  double newValue = 0;
};

/// Applies the shift, with its fudge factor and limits, and stores the esd.
void ADJUST(Refinable& parameter, ShiftControl& shift);

}  // namespace talvex
