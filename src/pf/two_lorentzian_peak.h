#pragma once

#include <optional>

#include "pf/axial_divergence.h"
#include "pf/peak_interpolation.h"
#include "pf/peak_shape.h"

namespace talvex {

/// Two Lorentzians of full widths GAM1 and GAM2 with axial divergence, for neutrons. The first
/// holds the fraction MULT of the area.
class PFCN05 final : public PeakShape {
 public:
  ShapeDeclaration declare() const override;
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override;
  Window window(const PeakSetting& setting, const Peak& peak) const override;
  void prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const override;
  PeakValue evaluate(const PreparedPeak& prepared, double x) const override;
  PairOverlap overlap(const PeakSetting& setting, const Peak& peak, double distance,
                      double strictLimit, double slackLimit) const override;

  /// Tabulates the shape with its present coefficients, and interpolates it from now on.
  void buildTable(const PeakSetting& setting, TextOutput& terminal);

 private:
  mutable AxialRules rules_;
  std::optional<PICN05> table_;
};

}  // namespace talvex
