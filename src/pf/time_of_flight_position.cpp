/*
 * Turns the reciprocal length of a reflection into a wavelength and a time of flight, and for the
 * peak grid turns a time back into a wavelength. The coefficients must be read from cards first,
 * since locating, range limits and the inverse all work from them. The linear term is the flight
 * path times TOFCON; the quadratic term is a small correction to it.
 */
#include "pf/time_of_flight_position.h"

#include "lib/cards/card_writer.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

constexpr std::string_view kFlightPath = "flight path";

// With a single coefficient the law is purely linear, so the missing term counts as 0.
double quadraticTerm(const PeakCentreParameters& parameters) {
  return countOf(parameters.coefficients) > 1 ? parameters.coefficients[1].value : 0;
}

}  // namespace

void PCTF01::read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const {
  readInstrument(values, kFlightPath, parameters, listing);
  listing.line();
  listing.line(" Total flightpath = " + field::F(parameters.coefficients[0].value, 12, 5) +
               " metres ");
  listing.line(" Apparent flightpath/wavelength variation equivalent to ");
  listing.line("  " + field::F(quadraticTerm(parameters), 12, 5) +
               " microseconds (T-o-f) per Angstrom squared ");
}

std::string PCTF01::newCard(const std::string& head, const PeakCentreParameters& parameters) const {
  return CardWriter(head)
      .fixed(parameters.coefficients[0], 10, 4)
      .fixed(parameters.coefficients[1], 10, 4)
      .card();
}

// With zero 10, linear 5000, quadratic 2, twoSinTheta 2 and dStar 1, the wavelength is 2 and the
// time 10 + (5000 + 2 * 2) * 2 = 10018.
std::optional<PeakCentre> PCTF01::locate(const Instrument& instrument,
                                         const PeakCentreParameters& parameters, const Vec3& h,
                                         double dStar) const {
  const double linear = TOFCON * leadingCoefficient(parameters, kFlightPath);
  const double quadratic = quadraticTerm(parameters);
  PeakCentre centre;
  centre.dStar = effectiveDStar(parameters, h, dStar);
  // Written as a negation so that NaN is refused too, before the division.
  if (!(centre.dStar > 0 && instrument.twoSinTheta > 0)) return std::nullopt;

  const double wavelength = instrument.twoSinTheta / centre.dStar;
  centre.wavelength = wavelength;
  centre.position = parameters.zero.value + (linear + quadratic * wavelength) * wavelength;
  centre.byCoefficient = {TOFCON * wavelength, square(wavelength)};
  const double byWavelength = linear + 2 * quadratic * wavelength;
  // Only the cell moves the wavelength of a reflection, and the time with it.
  if (byWavelength != 0) centre.wavelengthByPosition = 1 / byWavelength;
  // The factor is the change of time with dStar squared: wavelength goes as 1 / dStar, so its own
  // slope there is -wavelength / (2 dStar^2).
  setCellDerivatives(parameters, h, -byWavelength * wavelength / (2 * square(centre.dStar)),
                     centre);
  return centre;
}

double PCTF01::largestSinThetaOverLambda(const Instrument& instrument,
                                         const PeakCentreParameters& parameters) const {
  // The earliest time gives the shortest wavelength, here from the linear term alone. A range that
  // starts at or before the zero sets no positive wavelength and yields 0.
  const double shortestFlight = static_cast<double>(instrument.minimum) - parameters.zero.value;
  if (!(shortestFlight > 0)) return 0;
  return instrument.twoSinTheta / 2 * leadingCoefficient(parameters, kFlightPath) * TOFCON /
         shortestFlight;
}

void PCTF02::read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const {
  // Takes the keyword off first, so that the chosen reader starts at the numbers. An unknown word
  // leaves the parameters as they were.
  const std::string word = values.RDWORD().value;
  if (word == "PARS") {
    PCTF01::read(values, parameters, listing);
  } else if (word == "CELL") {
    readCell(values, parameters, listing);
  } else {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "L PKCN card ignored, as it names neither PARS nor CELL: the peak centres of "
           "type 2 come from the L PKCN PARS and L PKCN CELL cards (L PKCN {TYPE|PARS|CELL}). "
           "Card says:\n " +
               std::string(values.text()));
  }
}

std::string PCTF02::newCard(const std::string& head, const PeakCentreParameters& parameters) const {
  // The keyword has to be written back, or read() would not recognise the card.
  return PCTF01::newCard(endingIn(head, "PARS"), parameters);
}

void PCTF91::read(CardReader values, PeakCentreParameters& parameters, Listing& listing) const {
  readInstrument(values, kFlightPath, parameters, listing);
  listing.line();
  listing.line(" Peak Centre Parameters =" + field::F(parameters.coefficients[0].value, 10, 4) +
               field::F(quadraticTerm(parameters), 10, 4));
}

double PCTF91::wavelengthAt(const PeakCentreParameters& parameters, double position) {
  const double linear = TOFCON * leadingCoefficient(parameters, kFlightPath);
  // Inverts the linear law, then subtracts the quadratic part once. Time 10018 in the example of
  // locate() gives 2.0016, corrected to 1.999997. Times before the zero come out negative, which
  // the grid rejects.
  const double estimate = (position - parameters.zero.value) / linear;
  return (1 - estimate * quadraticTerm(parameters) / linear) * estimate;
}

}  // namespace talvex
