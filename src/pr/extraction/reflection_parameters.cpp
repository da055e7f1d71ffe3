#include "pr/extraction/reflection_parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvex {

void ADF4G2(Refinable& width, double computedWidth, ShiftControl& shift) {
  constexpr double kSmallestWidth = std::numeric_limits<Real>::min();
  // Below half the width it started from, the shift is bent to an exponential that meets the
  // straight line with its slope and levels out at a quarter of that width: one cycle takes a
  // width down by a factor of 4 at most, so that it never reaches 0 and its peak still has
  // derivatives from which the next cycles can bring it back. Above twice the width it is bent
  // in the same way to level out at four times it: a weak peak that a first cycle far from the
  // minimum asks to spread out would otherwise go in a few cycles to where it is flat across its
  // window and has no derivative left. Between, the shift is taken whole, so a shift of 0 leaves
  // the width as it is and a converged width stays where the least squares puts it.
  constexpr double kBend = 0.5;
  constexpr double kFloor = 0.25;
  constexpr double kRise = 2;
  constexpr double kCeiling = 4;
  const double scale = width.value > 0     ? double{width.value}
                       : computedWidth > 0 ? computedWidth
                                           : kSmallestWidth;
  const double wanted = (width.value + shift.shift) / scale;
  const double positive =
      wanted >= kBend ? wanted
                      : kFloor + (kBend - kFloor) * std::exp((wanted - kBend) / (kBend - kFloor));
  const double bounded =
      positive <= kRise
          ? positive
          : kCeiling - (kCeiling - kRise) * std::exp((kRise - positive) / (kCeiling - kRise));

  shift.oldValue = width.value;
  width.value = static_cast<Real>(std::max(scale * bounded, kSmallestWidth));
  width.esd = static_cast<Real>(shift.esd);
  shift.newValue = width.value;
}

void FAM4PR::shift(Reflection& reflection, ShiftControl& shift) {
  // The peak functions refuse a width below 0, so neither width may be shifted there.
  switch (shift.code.genus) {
    case family::kFirstWidth:
      ADF4G2(reflection.widths[0], reflection.computedWidths[0], shift);
      break;
    case family::kSecondWidth:
      ADF4G2(reflection.widths[1], reflection.computedWidths[1], shift);
      break;
    default:
      ADJUST(reflection.intensity, shift);
  }
}

}  // namespace talvex
