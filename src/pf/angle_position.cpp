/*
 * Turns the d* of a reflection into a peak position in degrees of 2 theta by Bragg's law. Both the
 * neutron routines and PCLX01 go through braggPeak: the former take the wavelength from their
 * first coefficient, PCLX01 from the Instrument, adding the second line where there is one. An
 * empty result goes back to the caller when the reflection has no Bragg angle. The same wavelength
 * turns the largest angle into a limit on sin(theta)/lambda.
 */
#include "pf/angle_position.h"

#include <cmath>
#include <utility>

#include "lib/cards/card_writer.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

constexpr std::string_view kWavelength = "wavelength";

/// The peak of one wavelength, with its derivative for 1/d^2; nothing if there is no Bragg angle.
std::optional<PeakCentre> braggPeak(double wavelength, double dStar, double zero) {
  // With wavelength 1.5 and d* 0.8 the sine is 0.6, so theta is 36.87 and the position 73.74
  // degrees before the zero is added.
  const double sine = wavelength * dStar / 2;
  // Written as a negation so that NaN is turned away too. A sine of exactly 1 is excluded because
  // the derivative below divides by cos(theta).
  if (!(sine > 0 && sine < 1)) return std::nullopt;
  PeakCentre centre;
  centre.position = DEGREE(2 * std::asin(sine)) + zero;
  centre.dStar = dStar;
  centre.wavelength = wavelength;
  centre.byInverseDSquared = DEGREE(wavelength / (2 * dStar * std::sqrt(1 - square(sine))));
  return centre;
}

// The maximum is in 2 theta, hence the half. Outside 0 to 180 it sets no limit and the sine is 1;
// a maximum of 120 gives sin(60) = 0.866.
double sineOfLargestAngle(const Instrument& instrument) {
  const bool limited = instrument.maximum > 0 && instrument.maximum < 180;
  return limited ? std::sin(RADIAN(instrument.maximum / 2)) : 1;
}

double alpha1Wavelength(const Instrument& instrument) {
  if (instrument.wavelengths.empty() || !(instrument.wavelengths[0] > 0)) {
    stopRun("the first wavelength on the L WVLN card must be above zero");
  }
  return instrument.wavelengths[0];
}

}  // namespace

void NeutronAnglePosition::read(CardReader values, PeakCentreParameters& parameters,
                                Listing& listing) const {
  readInstrument(values, kWavelength, parameters, listing);
  listing.line("   1 Wavelength(s):  " + field::F(parameters.coefficients[0].value, 9, 6));
}

std::string NeutronAnglePosition::newCard(const std::string& head,
                                          const PeakCentreParameters& parameters) const {
  std::string renamed = head;
  if (const auto word = renamed.find("PKCN"); word != std::string::npos) {
    renamed.replace(word, kWordLength, "WVLN");
  }
  return CardWriter(renamed).fixed(parameters.coefficients[0], 11, 7).card();
}

std::optional<PeakCentre> NeutronAnglePosition::locate(const Instrument&,
                                                       const PeakCentreParameters& parameters,
                                                       const Vec3& h, double dStar) const {
  const double wavelength = leadingCoefficient(parameters, kWavelength);
  std::optional<PeakCentre> centre =
      braggPeak(wavelength, effectiveDStar(parameters, h, dStar), parameters.zero.value);
  // The exchange empties the field, so the derivative reaches the caller only through the
  // coefficients set below. centre->dStar is the effective d* that braggPeak used, not the
  // argument.
  if (!centre) return centre;
  // The angle depends on the wavelength and on d* only through their product.
  const double byInverseDSquared = std::exchange(centre->byInverseDSquared, 0);
  centre->byCoefficient[0] = byInverseDSquared * 2 * square(centre->dStar) / wavelength;
  setCellDerivatives(parameters, h, byInverseDSquared, *centre);
  return centre;
}

double NeutronAnglePosition::largestSinThetaOverLambda(
    const Instrument& instrument, const PeakCentreParameters& parameters) const {
  return sineOfLargestAngle(instrument) / leadingCoefficient(parameters, kWavelength);
}

void PCCN02::read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const {
  readInstrument(values, kWavelength, parameters, listing);
  listing.line(" Wavelength(s): " + field::F(parameters.coefficients[0].value, 9, 6));
}

void PCCN03::read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const {
  const std::string head = values.passed();
  if (head.find("WVLN") != std::string::npos) {
    NeutronAnglePosition::read(values, parameters, listing);
  } else if (head.find("PKCN") == std::string::npos) {
    // RDWORD is called only for a PKCN card, so a WVLN card reaches the base reader with no value
    // consumed.
    ERRMES(listing, Message::kError, Action::kCount, "In PCCN03 - input card not understood");
  } else if (values.RDWORD().value == "CELL") {
    readCell(values, parameters, listing);
  }
}

std::optional<PeakCentre> PCLX01::locate(const Instrument& instrument,
                                         const PeakCentreParameters& parameters, const Vec3&,
                                         double dStar) const {
  const double zero = parameters.zero.value;
  std::optional<PeakCentre> centre = braggPeak(alpha1Wavelength(instrument), dStar, zero);
  if (!centre || countOf(instrument.wavelengths) < 2) return centre;
  // The second wavelength may have no Bragg angle although the first has one; alpha2 then stays
  // unset.
  if (const std::optional<PeakCentre> second = braggPeak(instrument.wavelengths[1], dStar, zero)) {
    centre->alpha2 = second->position;
    // Both lines share d*, so the ratio of their derivatives for 1/d^2 tells how far the second
    // moves per degree of the first.
    centre->alpha2ByPosition = second->byInverseDSquared / centre->byInverseDSquared;
  }
  return centre;
}

double PCLX01::largestSinThetaOverLambda(const Instrument& instrument,
                                         const PeakCentreParameters&) const {
  return sineOfLargestAngle(instrument) / alpha1Wavelength(instrument);
}

}  // namespace talvex
