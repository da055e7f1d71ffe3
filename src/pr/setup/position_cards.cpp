/*
 * Reads the cards that place the peaks of a source, namely zero point, wavelengths, instrument
 * coefficients and cell, and writes them anew from the values the run holds. classifyCentreCard
 * decides from the card, the source type and the peak position what a card means. Reading and
 * rewriting both switch on its answer, so a card is written back in the sense in which it was
 * read. Instrument values are held in each phase's own centre, except X-ray wavelengths, which
 * belong to the source.
 */
#include "pr/setup/position_cards.h"

#include <algorithm>

#include "lib/cards/card_writer.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

constexpr int kMaxWavelengths = 5;

/// Those of the phases that a card of zero point or instrument coefficients holds for.
std::span<Phase> phasesOf(const LCard& card, Run& run) {
  // The span looks into run.phases itself, so writing through it changes the run.
  const std::span all(run.phases);
  return card.onlyPhase() ? all.subspan(*card.onlyPhase(), 1) : all;
}

void readCoefficients(Run& run, const LCard& card) {
  const PeakPosition& position = *run.sources[card.source].position;
  PeakCentreParameters given;
  position.read(card.values(), given, run.listing);
  // The card is read into a copy first, so one that yields too few coefficients leaves every phase
  // as it was.
  if (countOf(given.coefficients) < position.instrumentCoefficients()) return;
  for (Phase& phase : phasesOf(card, run)) {
    std::vector<Refinable>& coefficients = phase.sources[card.source].centre.coefficients;
    // The list may grow but never shrinks, and only the leading instrument coefficients are
    // copied. With 2 of these, a phase that holds 5 keeps its last 3.
    coefficients.resize(std::max(coefficients.size(), given.coefficients.size()));
    std::copy_n(given.coefficients.begin(), position.instrumentCoefficients(),
                coefficients.begin());
  }
}

void readXrayWavelengths(const LCard& card, Instrument& instrument, Listing& listing) {
  const std::vector<double> given = LCardNumbers(card, listing).list(kMaxWavelengths);
  instrument.wavelengths.assign(given.begin(), given.end());
  std::string line = " " + field::I(countOf(given), 3) + " Wavelength(s): ";
  for (const double wavelength : given) line += " " + field::F(wavelength, 9, 6);
  listing.line(line);
  // Zero passes here, yet hasInstrumentCoefficients does not count a first wavelength of zero as
  // given.
  if (std::ranges::any_of(given, [](double wavelength) { return wavelength < 0; })) {
    reportCardNeeds(card, "wavelengths that are not negative", listing);
  }
}

}  // namespace

void ZEROPR::read(Run& run, const LCard& card) {
  // A card without a number changes nothing, and the value already held is listed. The listing
  // takes the first phase concerned, so the run must have one by now.
  const std::optional<double> zero = LCardNumbers(card, run.listing).realIfGiven("the zero point");
  const std::span<Phase> phases = phasesOf(card, run);
  if (zero) {
    for (Phase& phase : phases) phase.sources[card.source].centre.zero.value = *zero;
  }
  run.listing.line("\n Zero point =" +
                   field::F(phases.front().sources[card.source].centre.zero.value, 10, 4));
}

std::string ZEROPR::newCard(const std::string& head, const Refinable& zero) {
  return CardWriter(head).fixed(zero, 10, 4).card();
}

// The order of the tests matters. TYPE is known even without a peak position, and the null test
// must precede takesCell. For a neutron source whose position takes a cell, WVLN gives the
// coefficients, CELL the cell, and any other card is unused; without a cell, WVLN and the other
// cards except CELL all give coefficients.
CentreCard classifyCentreCard(const LCard& card, const Source& source) {
  const SourceType type = source.instrument.type;
  const bool wavelength = card.word == "WVLN";
  if (!wavelength && card.keyword() == "TYPE") return CentreCard::kType;
  if (!source.position) return CentreCard::kUnused;
  if (type == SourceType::kLabXray) {
    return wavelength ? CentreCard::kXrayWavelengths : CentreCard::kUnused;
  }
  const bool takesCell = source.position->takesCell();
  if (wavelength)
    return type == SourceType::kNeutron ? CentreCard::kCoefficients : CentreCard::kUnused;
  if (card.keyword() == "CELL") return takesCell ? CentreCard::kCell : CentreCard::kUnused;
  if (type == SourceType::kNeutron && takesCell) return CentreCard::kUnused;
  return CentreCard::kCoefficients;
}

void readCentreCard(Run& run, const LCard& card) {
  Source& source = run.sources[card.source];
  switch (classifyCentreCard(card, source)) {
    case CentreCard::kType:
      break;
    case CentreCard::kCoefficients:
      readCoefficients(run, card);
      break;
    case CentreCard::kCell:
      source.position->readCell(card.afterKeyword(),
                                run.phases[card.phase].sources[card.source].centre, run.listing);
      break;
    case CentreCard::kXrayWavelengths:
      readXrayWavelengths(card, source.instrument, run.listing);
      break;
    case CentreCard::kUnused:
      // A source without a peak position gets no warning here.
      if (source.position) {
        warnWithoutEffect(card, "the peak centre of its source does not use it", run.listing);
      }
      break;
  }
}

// Outside laboratory X-rays every phase must have a positive first coefficient: a card for one
// phase of two is not enough.
bool hasInstrumentCoefficients(const Run& run, int source) {
  const Instrument& instrument = run.sources[source].instrument;
  if (instrument.type == SourceType::kLabXray) {
    return !instrument.wavelengths.empty() && instrument.wavelengths.front() > 0;
  }
  return std::ranges::all_of(run.phases, [&](const Phase& phase) {
    const std::vector<Refinable>& coefficients = phase.sources[source].centre.coefficients;
    return !coefficients.empty() && coefficients.front().value > 0;
  });
}

std::string newCentreCard(const Run& run, const LCard& card) {
  const Source& source = run.sources[card.source];
  const auto centreOf = [&](int phase) -> const PeakCentreParameters& {
    return run.phases[phase].sources[card.source].centre;
  };
  switch (classifyCentreCard(card, source)) {
    case CentreCard::kCoefficients:
      // A card for all phases is written from phase 0, because readCoefficients gives them all the
      // same instrument coefficients.
      return source.position->newCard(card.head(), centreOf(card.onlyPhase().value_or(0)));
    case CentreCard::kCell:
      return source.position->newCellCard(card.afterKeyword().passed(), centreOf(card.phase));
    default:
      // Type, X-ray wavelength and unused cards keep their text, apart from the trimming.
      return card.card.trimmed();
  }
}

// Builds a card from the qualifiers alone, with no earlier card to copy a head from. The source
// must have a peak position, as nothing here tests for it.
std::string newCoefficientsCard(const Run& run, int source, int phase) {
  const std::string start = "L " + qualifierText(source, phase) + " PKCN";
  return run.sources[source].position->newCard(start, run.phases[phase].sources[source].centre);
}

}  // namespace talvex
