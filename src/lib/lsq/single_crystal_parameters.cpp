/*
 * Reads, lists, shifts and writes back three groups of parameters: an overall temperature factor,
 * an extinction model and a list of scale factors. A group is filled from its card or, without
 * one, from a default; ADJUST then moves its values, and the new-card functions write them in the
 * order in which they are read. EXTINC::evaluate turns the extinction model into a factor and its
 * logarithmic derivatives. ScaleFactorData carries state between calls: reading fills cardStarts,
 * and nextNewCards walks it by cardsWritten, so all reading has to come before the writing.
 */
#include "lib/lsq/single_crystal_parameters.h"

#include <algorithm>
#include <cmath>

#include "lib/cards/card_writer.h"
#include "lib/crystal/card_faults.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

// "L TFAC" and "L SCAL" both take six characters, so one starting point serves both cards.
constexpr int kAfterWord = 7;

Refinable parameter(double value) { return {static_cast<Real>(value)}; }

/// Reads the numbers after the type; false when there are too few.
bool readExtinctionValues(ExtinctionModel& model, CardReader& reader, const Card& card,
                          Listing& listing) {
  // With a single radius, both numbers are read before their faults are reported together, and the
  // result is true even if one was faulty. The model is then listed all the same.
  if (!model.hasThreeRadii()) {
    CardFaults faults;
    model.domainRadius = parameter(faults.number(reader, "in domain radius", "on E card"));
    model.mosaicSpread = parameter(faults.number(reader, "in mosaic spread", "on E card"));
    faults.report(card, Action::kCount, listing);
    return true;
  }
  // The order on the card is radius, two further radii, spread, overlap, so the spread is the
  // fourth number here but the second on a card with one radius. With too few numbers nothing is
  // stored, though the type that the caller set stays.
  constexpr int kNeeded = 5;
  const std::vector<double> values = reader.RDNUMS(kNeeded, listing).values;
  if (countOf(values) != kNeeded) {
    ERRIN2(listing, countOf(values), Action::kCount, "Too few numbers on E card - 5 needed",
           "were read");
    return false;
  }
  model.domainRadius = parameter(values[0]);
  model.furtherRadii = {static_cast<Real>(values[1]), static_cast<Real>(values[2])};
  model.mosaicSpread = parameter(values[3]);
  model.coherentOverlap = static_cast<Real>(values[4]);
  return true;
}

void listExtinction(const ExtinctionModel& model, Listing& listing) {
  listing.line("\n Extinction type is" + field::I(static_cast<int>(model.type), 3) +
               " Becker and Coppens" + (model.lorentzian() ? " Lorentzian" : " Gaussian") +
               " model");
  const std::string radius = field::F(model.domainRadius.value, 10, 4);
  const std::string spread = field::F(model.mosaicSpread.value, 10, 4);
  listing.line(model.hasThreeRadii()
                   ? " Domain radii:" + radius + field::eachF(model.furtherRadii, 10, 4) +
                         " Mosaic spread:" + spread +
                         " Coherent overlap fraction:" + field::F(model.coherentOverlap, 10, 4)
                   : "  Domain radius =" + radius + "  Mosaic spread =" + spread);
}

/// The cards for the scales from `first` up to `end`: as many as keep within the card's width.
std::vector<std::string> scaleCards(const ScaleFactorData& data, int first, int end) {
  // `end` is exclusive and both bounds are indices from 0, so 0 and 3 write the first three
  // scales.
  CardWriter writer("L SCAL");
  for (int i = first; i < end; ++i) writer.fixed(data.scales[i], 10, 5);
  return writer.cards("L SCAL");
}

}  // namespace

OverallTempFactor LLTFAC::read(const Card& card, Listing& listing) {
  const Item<double> value = card.from(kAfterWord).RDREAL();
  if (!value.ok()) {
    ERRCH2(listing, "TFAC", Action::kCount, "cannot read the number on L", "card", card.text);
  }
  listing.line("\n Overall isotropic temperature factor =" + field::F(value.value, 10, 4));
  // The flag is set whatever became of the number, because it tells that a card was there. It
  // keeps fixIfAbsent from fixing the factor.
  return {parameter(value.value), true};
}

OverallTempFactor LLTFAC::assumeNone(Listing& listing) {
  MESS(listing, 1, "No L TFAC card read - assuming TFAC=0. and fixed");
  // cardGiven stays false, and that is what makes fixIfAbsent ask for the factor to be fixed.
  return {};
}

void LLTFAC::fixIfAbsent(const OverallTempFactor& factor, int phase,
                         FixAndConstraintLists& requests) {
  if (factor.cardGiven) return;
  requests.FIXNAM(family::kPhase, 1, family::kTemperatureFactor, phase, 1, Origin::kSwitchedOff);
}

void LLTFAC::shift(OverallTempFactor& factor, ShiftControl& shift) { ADJUST(factor.value, shift); }

std::string LLTFAC::newCard(const OverallTempFactor& factor) {
  return CardWriter("L TFAC").fixed(factor.value, 10, 4).card();
}

void LLTFACV(OverallTempFactor& factor, int variable) { factor.value.variable = variable; }

void LLTFACZ(OverallTempFactor& factor) { factor.value.variable = kNotRefined; }

ExtinctionModel INPUTE(const CardSection& cards, Listing& listing) {
  using Type = ExtinctionModel::Type;
  const std::vector<Card>& group = cards.group('E');
  if (group.size() > 1) ERRMES(listing, Message::kError, Action::kStop, "only one E card allowed");
  ExtinctionModel model;
  if (!group.empty()) {
    const Card& card = group.front();
    CardReader reader = card.from(2);
    const Item<int> read = reader.RDINTG();
    if (read.faulty()) {
      ERRIN2(listing, reader.column(), Action::kCount, "cannot interpret E card at point", " ",
             card.text);
      // Returning here leaves the type at kNone, so evaluate applies no correction.
      return model;
    }
    const int type = read.value;
    // The cast below needs a number that the enumeration has: 0 to 4 pass, while -1 and 5 leave
    // the type at kNone.
    if (type < 0 || type > static_cast<int>(Type::kGaussianThreeRadii)) {
      ERRIN2(listing, type, Action::kPrint, "extinction type",
             "not defined - assuming no extinction", card.text);
      return model;
    }
    model.type = static_cast<Type>(type);
    if (model.type != Type::kNone && readExtinctionValues(model, reader, card, listing)) {
      listExtinction(model, listing);
    }
  }
  // Reached with kNone when there is no E card or when its type is 0; the early returns above have
  // printed their own message instead.
  if (model.type == Type::kNone) MESS(listing, 1, "No extinction correction");
  return model;
}

// Computes Y = (1 + 2x + A x^2 / (1 + B x))^(-1/4), where x = strength * size * q, and
// differentiates ln Y by the chain rule through x. Without extinction the default result applies:
// a factor of 1 and derivatives of 0.
ExtinctionFactor EXTINC::evaluate(const ExtinctionModel& model, const ExtinctionGeometry& geometry,
                                  double amplitude) {
  if (model.type == ExtinctionModel::Type::kNone) return {};
  // The width of the reflection has a part from the size of the domains and one from their spread;
  // q is the share of the size in it. Everything is written so that a radius or spread of 0, where
  // a refinement may well start, still has the derivative that moves it.
  const double perRadius = 1.5 / geometry.wavelength;
  const double size = perRadius * model.domainRadius.value;
  const double spread = model.mosaicSpread.value;
  // The size is left out of this product, since the derivative by radius needs the rest of x even
  // where the size is 0.
  const double strength = geometry.reflectionFactor * square(amplitude) / 1.5;
  // This value stands when size and spread are both 0, where the quotients below would be 0/0. It
  // gives the radius a derivative other than 0, so that a refinement can leave that point.
  double q = 1;
  double xByRadius = 0;  // of x = strength * size * q
  double xBySpread = 0;
  if (model.lorentzian()) {
    if (size + 1.5 * spread != 0) q = 1.5 * spread / (size + 1.5 * spread);
    // The derivative of size * q by size is q^2, and by spread 1.5 (1 - q)^2. With size 3 and
    // spread 2, q = 3 / 6 = 0.5, so these are 0.25 and 0.375. Neither form divides by size or
    // spread.
    xByRadius = strength * perRadius * q * q;
    xBySpread = 1.5 * strength * square(1 - q);
  } else {
    const double widths = 2 * square(spread) + square(size);
    if (widths > 0) q = std::sqrt(2 * square(spread) / widths) * (spread < 0 ? -1 : 1);
    // Rounding can take q * q just above 1, and the square root below would then give NaN.
    const double sizeShare = std::max(1 - q * q, 0.0);
    xByRadius = strength * perRadius * q * q * q;
    // Here size * q has the derivatives q^3 by size and sqrt(2) (1 - q^2)^(3/2) by spread. The
    // second is really a cube of size over width, so it takes the sign of the size, which the
    // squares have lost.
    xBySpread = std::sqrt(2.0) * strength * sizeShare * std::sqrt(sizeShare) * (size < 0 ? -1 : 1);
  }
  const double x = strength * size * q;

  const double a = geometry.coefficientA;
  const double b = geometry.coefficientB;
  const double d = 1 + b * x;
  const double fourthPower = 1 / (1 + 2 * x + a * x * x / d);
  // This is the derivative by x of the bracket in Y, brought over the one denominator d^2. At x =
  // 0 it is 2, which makes byX -0.5.
  const double slope = (2 + (a + 2 * b) * x * (2 + b * x)) / square(d);
  const double byX = -fourthPower * slope / 4;  // of ln Y
  return {.value = std::sqrt(std::sqrt(fourthPower)),
          .byAmplitude = byX * 2 * geometry.reflectionFactor * amplitude / 1.5 * size * q,
          .byRadius = byX * xByRadius,
          .bySpread = byX * xBySpread};
}

void EXTINC::shiftRadius(ExtinctionModel& model, ShiftControl& shift) {
  ADJUST(model.domainRadius, shift);
}

void EXTINC::shiftSpread(ExtinctionModel& model, ShiftControl& shift) {
  ADJUST(model.mosaicSpread, shift);
}

std::string EXTINC::newCard(const ExtinctionModel& model) {
  CardWriter card("E");
  // The order of the fields has to match readExtinctionValues, or the next run would take a radius
  // for the spread.
  card.integer(static_cast<int>(model.type), 5).fixed(model.domainRadius, 10, 4);
  if (model.hasThreeRadii()) {
    for (const Real radius : model.furtherRadii) card.fixed(radius, 10, 4);
  }
  card.fixed(model.mosaicSpread, 10, 4);
  if (model.hasThreeRadii()) card.fixed(model.coherentOverlap, 10, 4);
  return card.card();
}

void EXTINCV(ExtinctionModel& model, ExtinctionParameter parameter, int variable) {
  (parameter == ExtinctionParameter::kMosaicSpread ? model.mosaicSpread : model.domainRadius)
      .variable = variable;
}

void EXTINCZ(ExtinctionModel& model) {
  model.domainRadius.variable = model.mosaicSpread.variable = kNotRefined;
}

void LLSCAL::read(ScaleFactorData& data, const Card& card, Listing& listing) {
  // While no card has been stored, any scales present are assumed ones, such as that of assumeOne,
  // and they must not stand before those of the cards.
  if (data.cardStarts.empty()) data.scales.clear();
  const std::vector<double> values = card.from(kAfterWord).RDNUMS(kMaxScaleFactors, listing).values;
  // Both limits are checked before anything is stored, so a refused card adds neither scales nor a
  // start and the two lists stay in step.
  if (!ERRCHK::withinLimit(listing, countOf(data.scales) + countOf(values), kMaxScaleFactors,
                           Action::kCount, "scale factors") ||
      !ERRCHK::roomForAnother(listing, countOf(data.cardStarts), kMaxScaleCards, Action::kCount,
                              "L SCAL cards")) {
    return;
  }
  // The start has to be noted before the scales are added. Cards with 3 and 2 scales give the
  // starts 0 and 3.
  data.cardStarts.push_back(countOf(data.scales));
  for (const double value : values) data.scales.push_back(parameter(value));
  MESS(listing, 1, "Scale factor(s) :");
  PRILIS(listing, values);
}

ScaleFactorData LLSCAL::assumeOne(Listing& listing) {
  MESS(listing, 1, "No L SCAL cards given - one scale factor of 1. assumed");
  ScaleFactorData data;
  // cardStarts stays empty, which tells addedCards that the file needs a new card.
  data.scales.push_back(parameter(1));
  return data;
}

void LLSCAL::shift(ScaleFactorData& data, ShiftControl& shift) {
  ADJUST(data.scales[shift.code.species - 1], shift);
}

std::vector<std::string> LLSCAL::nextNewCards(ScaleFactorData& data) {
  const int cardCount = countOf(data.cardStarts);
  // One call is allowed for each stored card. The message gives the starts from 1 and negated,
  // then one past the last scale, then zeros: starts 0 and 3 with 5 scales show -1, -4, 6 and
  // seven zeros.
  if (data.cardsWritten == cardCount) {
    std::string starts;
    for (const int start : data.cardStarts) starts += field::I(-(start + 1), 3);
    if (cardCount < kMaxScaleCards) starts += field::I(countOf(data.scales) + 1, 3);
    for (int unused = cardCount + 1; unused < kMaxScaleCards; ++unused) starts += field::I(0, 3);
    throw RunStopped(
        "\n *** PROGRAM ERROR IN LLSCAL - TRYING TO WRITE MORE CARDS THAN THERE WERE - NSCL, "
        "LSCD=" +
        field::I(cardCount, 4) + starts);
  }
  const int card = data.cardsWritten++;
  // A card's scales run up to the start of the next card, and those of the last card to the end of
  // the list.
  return scaleCards(data, data.cardStarts[card],
                    card + 1 < cardCount ? data.cardStarts[card + 1] : countOf(data.scales));
}

std::vector<std::string> LLSCAL::addedCards(const ScaleFactorData& data) {
  if (!data.cardStarts.empty()) return {};
  return scaleCards(data, 0, countOf(data.scales));
}

void LLSCALV(ScaleFactorData& data, int scale, int variable) {
  if (scale < 1 || scale > countOf(data.scales)) {
    stopOnProgramError("LLSCALV given scale factor " + std::to_string(scale) + " of " +
                       std::to_string(countOf(data.scales)));
  }
  data.scales[scale - 1].variable = variable;
}

void LLSCALZ(ScaleFactorData& data) {
  for (Refinable& scale : data.scales) scale.variable = kNotRefined;
}

}  // namespace talvex
