#pragma once

#include "pf/fourier_peak.h"

namespace talvex {

/// SIGM and GAMM in degrees, and HPSL and HMSL: the sum and the difference of the half heights of
/// detector and sample, over the distance between them.
PeakParameters FDCN03(const PeakSetting& setting, const Peak& peak);

/// The spectrum of a peak at `twoTheta`, for `omega` in radians per degree.
PeakSpectrum FCSUB3(const PeakValues& p, double twoTheta, double omega);

/// Constant-wavelength neutron function 3: a Voigt convolved with the axial divergence (van Laar
/// and Yelon, 1984) in the limit of small heights.
class PFCN03 final : public FourierPeak {
 public:
  ShapeDeclaration declare() const override;
  PeakParameters parameters(const PeakSetting& setting, const Peak& peak) const override {
    return FDCN03(setting, peak);
  }

 private:
  PeakSpectrum spectrum(const Peak& peak, const PeakValues& p, double omega) const override {
    return FCSUB3(p, peak.centre.position, omega);
  }
  PeakExtent extent(const PeakSetting& setting, const Peak& peak,
                    const PeakValues& p) const override;
  std::bitset<kMaxPeakParameters> lorentzianWidths(const Peak&) const override { return 1 << 1; }
  /// The axial displacement goes with the square of the heights.
  PeakValues dimensions() const override { return {1, 1, 0.5, 0.5}; }
};

}  // namespace talvex
