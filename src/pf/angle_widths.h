#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "pf/peak_shape.h"

/// How the widths of peaks at constant wavelength vary with the Bragg angle.
namespace talvex {

struct AngleTerms {
  explicit AngleTerms(const Peak& peak);

  double tangent;  ///< of theta
  double secant;
  double tangentByPosition;  ///< per degree of 2 theta
  double secantByPosition;
};

/// Sets `parameter` to the sum of its coefficients, each times one of `terms`, and its
/// `byPosition` to the same sum of `termsByPosition`, the derivatives of the terms (none for
/// terms that do not move with the peak).
void setLinearParameter(const PeakSetting& setting, int parameter,
                        std::initializer_list<double> terms, PeakParameters& parameters,
                        std::initializer_list<double> termsByPosition = {});

/// Sets `parameter` to U tan^2 + V tan + W (Caglioti, Paoletti and Ricci, 1958).
void setCagliotiParameter(const PeakSetting& setting, int parameter, const AngleTerms& angle,
                          PeakParameters& parameters);

/// The declaration of such a parameter.
ShapeDeclaration::Parameter cagliotiDeclaration(const std::string& word);

/// The window that reaches the root of `squaredReach` beyond the peak, and beyond its K alpha 2
/// line if it has one. If that is no distance at all the run stops, blaming the card of `word`.
Window windowAround(const PeakSetting& setting, const Peak& peak, std::string_view word,
                    double squaredReach);

}  // namespace talvex
