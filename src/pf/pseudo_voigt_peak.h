#pragma once

#include "pf/axial_divergence.h"
#include "pf/peak_shape.h"

namespace talvex {

/// The Gaussian and Lorentzian full widths SIGX and GAMX, in degrees, and the heights SOVL and
/// DOVL.
PeakParameters FDCN04(const PeakSetting& setting, const Peak& peak);

/// A pseudo-Voigt (Thompson, Cox and Hastings, 1987) with axial divergence, for neutrons.
class PFCN04 final : public PeakShape {
 public:
  ShapeDeclaration declare() const override;
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override;
  Window window(const PeakSetting& setting, const Peak& peak) const override;
  void prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const override;
  /// The widths alone, without the table of the axial divergence.
  void requirePossible(const PeakSetting& setting, const Peak& peak,
                       PreparedPeak& scratch) const override;
  PeakValue evaluate(const PreparedPeak& prepared, double x) const override;
  PairOverlap overlap(const PeakSetting& setting, const Peak& peak, double distance,
                      double strictLimit, double slackLimit) const override;

 private:
  mutable AxialRules rules_;
};

}  // namespace talvex
