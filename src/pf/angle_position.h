#pragma once

#include "pf/peak_position.h"

namespace talvex {

/// Bragg's law for neutrons of one wavelength, which is the only instrument coefficient.
class NeutronAnglePosition : public PeakPosition {
 public:
  int instrumentCoefficients() const override { return 1; }
  void read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const override;
  std::string newCard(const std::string& head,
                      const PeakCentreParameters& parameters) const override;
  std::optional<PeakCentre> locate(const Instrument& instrument,
                                   const PeakCentreParameters& parameters, const Vec3& h,
                                   double dStar) const override;
  double largestSinThetaOverLambda(const Instrument& instrument,
                                   const PeakCentreParameters& parameters) const override;
};

/// Neutrons of a fixed wavelength.
class PCCN01 final : public NeutronAnglePosition {
 public:
  bool refinable() const override { return false; }
};

/// Neutrons whose wavelength may be refined.
class PCCN02 final : public NeutronAnglePosition {
 public:
  void read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const override;
};

/// The same, where each phase may have a cell of its own in each source.
class PCCN03 final : public NeutronAnglePosition {
 public:
  bool takesCell() const override { return true; }
  void read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const override;
};

/// Bragg's law for both lines of a K alpha doublet. The wavelengths belong to the `Instrument`, so
/// this routine has no card.
class PCLX01 final : public PeakPosition {
 public:
  int instrumentCoefficients() const override { return 0; }
  bool refinable() const override { return false; }
  void read(CardReader, PeakCentreParameters&, Listing&) const override {}
  std::string newCard(const std::string& head, const PeakCentreParameters&) const override {
    return head;
  }
  std::optional<PeakCentre> locate(const Instrument& instrument,
                                   const PeakCentreParameters& parameters, const Vec3& h,
                                   double dStar) const override;
  double largestSinThetaOverLambda(const Instrument& instrument,
                                   const PeakCentreParameters& parameters) const override;
};

}  // namespace talvex
