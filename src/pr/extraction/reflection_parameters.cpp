#include "pr/extraction/reflection_parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvex {

void ADF4G2(Refinable& width, double computedWidth, ShiftControl& shift) {
  constexpr double kSmallestWidth = std::numeric_limits<Real>::min();
  const double scale =
      computedWidth > 0 ? computedWidth : std::max<double>(width.value, kSmallestWidth);
  // In units of the scale, the inverse sinh tames a large step and ln(1 + e^5x) / 5 bends the
  // result away from zero.
  const double wanted = (width.value + shift.shift) / scale;
  const double tamed = 1 + 5 * std::asinh((wanted - 1) / 5);
  const double positive = std::log1p(std::exp(5 * tamed)) / 5;

  shift.oldValue = width.value;
  width.value = static_cast<Real>(std::max(scale * positive, kSmallestWidth));
  width.esd = static_cast<Real>(shift.esd);
  shift.newValue = width.value;
}

void FAM4PR::shift(Reflection& reflection, ShiftControl& shift) {
  if (shift.code.genus == family::kFirstWidth) {
    ADF4G2(reflection.widths[0], reflection.computedWidths[0], shift);
  } else {
    ADJUST(shift.code.genus == family::kIntensity ? reflection.intensity : reflection.widths[1],
           shift);
  }
}

}  // namespace talvex
