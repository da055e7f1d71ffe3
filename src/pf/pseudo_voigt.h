#pragma once

#include <cmath>

#include "lib/numerics/real.h"
#include "lib/numerics/small_numerics.h"

/// Symmetric lines of unit area, given by their full width at half maximum, at an `offset` from
/// their centre.
namespace talvex {

struct LineValue {
  double value = 0;
  double byCentre = 0;
  double byWidth = 0;
  double byMixing = 0;
};

/// The Gaussian; exactly 0 where it has fallen below exp(-40).
inline LineValue GAUSS(double offset, double width) {
  constexpr double kHeight = 0.9394372786996513;  // 2 sqrt(ln 2 / pi)
  const double inverseWidth = 1 / width;
  const double steepness = 4 * kLn2 * square(inverseWidth);
  const double exponent = steepness * square(offset);
  if (exponent > 40) return {};
  const double value = kHeight * inverseWidth * std::exp(-exponent);
  return {value, 2 * steepness * offset * value, (2 * exponent - 1) * inverseWidth * value};
}

/// The Lorentzian.
inline LineValue LORENTZ(double offset, double width) {
  const double inverse = 1 / (square(width) + 4 * square(offset));
  const double valuePerWidth = 2 / kPi * inverse;
  const double value = valuePerWidth * width;
  return {value, 8 * offset * inverse * value, valuePerWidth - 2 * width * inverse * value};
}

/// The pseudo-Voigt of one width, of which the fraction `mixing` is Lorentzian, with what depends
/// on width and mixing alone worked out once for many offsets. A pure Lorentzian whose mixing is
/// fixed, `byMixing` false, leaves out the Gaussian and its derivative by the mixing.
class PseudoVoigtLine {
 public:
  PseudoVoigtLine(double mixing, double width, bool byMixing = true)
      : mixing_(mixing),
        gaussian_(mixing != 1 || byMixing),
        width_(width),
        squaredWidth_(square(width)),
        steepness_(4 * kLn2 / squaredWidth_),
        gaussianHeight_(0.9394372786996513 / width),  // 2 sqrt(ln 2 / pi) / width
        lorentzianArea_(2 / kPi * width) {}

  /// The value, its derivative by the centre and by the mixing. The derivative by the width follows
  /// from those, since a line of unit area is a function of offset / width over the width: it is
  /// (offset * byCentre - value) / width.
  LineValue at(double offset) const {
    const double inverse = 1 / (squaredWidth_ + 4 * square(offset));
    const double lorentzian = lorentzianArea_ * inverse;
    double value = mixing_ * lorentzian;
    double byCentre = 8 * offset * inverse * value;
    double byMixing = lorentzian;
    const double exponent = steepness_ * square(offset);
    if (exponent <= 40 && gaussian_) {  // beyond, the Gaussian is taken as exactly 0
      const double gaussian = gaussianHeight_ * negativeExponential(exponent);
      const double share = (1 - mixing_) * gaussian;
      value += share;
      byCentre += 2 * steepness_ * offset * share;
      byMixing -= gaussian;
    }
    return {value, byCentre, 0, byMixing};
  }

  double width() const { return width_; }

 private:
  double mixing_;
  bool gaussian_;
  double width_;
  double squaredWidth_;
  double steepness_;
  double gaussianHeight_;
  double lorentzianArea_;
};

/// The pseudo-Voigt, of which the fraction `mixing` is Lorentzian.
inline LineValue PSVOIGT(double offset, double mixing, double width) {
  LineValue line = PseudoVoigtLine(mixing, width).at(offset);
  line.byWidth = (offset * line.byCentre - line.value) / width;
  return line;
}

}  // namespace talvex
