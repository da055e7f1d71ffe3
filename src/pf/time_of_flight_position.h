#pragma once

#include "pf/peak_position.h"

namespace talvex {

/// Time = zero + TOFCON L lambda + C2 lambda^2, for a flight path L and a quadratic term C2.
class PCTF01 : public PeakPosition {
 public:
  int instrumentCoefficients() const override { return 2; }
  void read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const override;
  std::string newCard(const std::string& head,
                      const PeakCentreParameters& parameters) const override;
  std::optional<PeakCentre> locate(const Instrument& instrument,
                                   const PeakCentreParameters& parameters, const Vec3& h,
                                   double dStar) const override;
  double largestSinThetaOverLambda(const Instrument& instrument,
                                   const PeakCentreParameters& parameters) const override;
};

/// The same, where each phase may have a cell of its own in each bank.
class PCTF02 final : public PCTF01 {
 public:
  bool takesCell() const override { return true; }
  void read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const override;
  std::string newCard(const std::string& head,
                      const PeakCentreParameters& parameters) const override;
};

/// PCTF01 with its inverse, for the peak shape that keeps a grid. No card chooses it.
class PCTF91 final : public PCTF01 {
 public:
  void read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const override;

  /// The wavelength that arrives at time `position`, to first order in the quadratic term.
  static double wavelengthAt(const PeakCentreParameters& parameters, double position);
};

}  // namespace talvex
