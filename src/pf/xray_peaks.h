#pragma once

#include "pf/gaussian_peak.h"

/// Peaks of laboratory X-rays: a line of unit area for K alpha 1, and half as much for K alpha 2.
namespace talvex {

/// The variance SIGM of each line, in square degrees of 2 theta.
PeakParameters FDLX01(const PeakSetting& setting, const Peak& peak);

/// That variance, and the Lorentzian full width GAMM in degrees.
PeakParameters FDLX02(const PeakSetting& setting, const Peak& peak);

/// A doublet of Gaussians.
class PFLX01 : public PFCN01 {
 public:
  ShapeDeclaration declare() const override;
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override;
  void prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const override;
  PeakValue evaluate(const PreparedPeak& prepared, double x) const override;
};

/// A doublet of Voigt functions.
class PFLX02 final : public PFLX01 {
 public:
  ShapeDeclaration declare() const override;
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override;
  Window window(const PeakSetting& setting, const Peak& peak) const override;
  void prepare(const PeakSetting& setting, const Peak& peak, PreparedPeak& prepared) const override;
  PeakValue evaluate(const PreparedPeak& prepared, double x) const override;
};

}  // namespace talvex
