/*
 * Takes the L cards of one phase into the run and then judges the result as a whole. STLSPR passes
 * the list to INPLPR, which makes room for the peak function parameters and sends the cards one by
 * one, in list order, through readCard to their readers. The checks, defaults and geometric
 * constraints come after the last card, because they need the whole list. The stop on input errors
 * ends the sequence.
 */
#include "pr/setup/phase_cards.h"

#include "lib/io/fields.h"
#include "pf/peak_cards.h"
#include "pr/extraction/overlap_groups.h"
#include "pr/setup/correction_cards.h"
#include "pr/setup/geometry_cards.h"
#include "pr/setup/scale_cards.h"

namespace talvex {
namespace {

constexpr int kMaxOmittedReflections = 100;

void readOmittedReflection(const LCard& card, Phase& phase, Listing& listing) {
  LCardNumbers numbers(card, listing);
  Vec3 indices;
  std::string shown;
  for (double& index : indices) {
    const int number = numbers.whole("each of h, k and l");
    index = number;
    shown += field::I(number, 5);
  }
  // All three indices are read before this test, so a card with one bad index stores nothing and
  // lists no reflection.
  if (!numbers.ok()) return;
  ERRCHK::roomForAnother(listing, countOf(phase.omittedReflections), kMaxOmittedReflections,
                         Action::kStop, "omitted reflections");
  phase.omittedReflections.push_back(indices);
  listing.line(" Reflection" + shown + " to be EXcluded from the refinement");
}

/// No calculation uses the knots.
void listKnots(const LCard& card, Listing& listing) {
  const double spacing = LCardNumbers(card, listing).real("the spacing of the knots");
  // A spacing of 1 or less is a multiple of the number of reflections, and a larger one a number
  // of peaks: 0.5 lists as 0.500 times the reflections, 12 as 12 peaks.
  if (spacing <= 1) {
    listing.line("\n Knots required at spacing of" + field::F(spacing, 7, 3) +
                 " times number of reflections");
  } else {
    listing.line("\n Knots required at" + field::I(rounded(spacing), 4) + " peaks");
  }
}

/// Hands one card to its reader. L TFAC and L EXTN go to the phase that "*P" names, and all others
/// to the phase in whose section they stand.
void readCard(Run& run, int phaseIndex, const LCard& card) {
  Listing& listing = run.listing;
  Phase& phase = run.phases[phaseIndex];
  PhaseInSource& pair = phase.sources[card.source];
  // Both indices are used before `belongs` is tested, so even a card without effect must carry a
  // valid source and phase.
  PhaseInSource& namedPair = run.phases[card.phase].sources[card.source];
  const std::string& word = card.word;
  // This test comes first so that no reader sees a card that does not belong. A card that belongs
  // but matches no branch, such as PKFN where the pair has no shape, passes without a message.
  if (!card.belongs) {
    warnWithoutEffect(card, "it is not one of the L cards of a phase", listing);
  } else if (word == "TFAC") {
    PTFAC::read(card, namedPair.temperatureFactor, listing);
  } else if (word == "EXTN") {
    EXCRPR::read(card, run.sources[card.source].instrument.type, namedPair.extinction, listing);
  } else if (word == "PROR") {
    PREFOR::read(card, phaseIndex, pair.texture, listing);
  } else if (word == "PKFN" && pair.shape) {
    PFALL::read(card.keyword(), card.afterKeyword(), pair.shape->declare(), card.source,
                pair.peakFunction, run.NFFT, listing);
  } else if (word == "SPHA") {
    LPSCAL::read(card, phaseIndex, phase.scale, listing);
  } else if (word == "OMIT") {
    readOmittedReflection(card, phase, listing);
  } else if (word == "SLIM") {
    FAM4PR::readLimits(phase, card.values(), listing);
  } else if (word == "REFK") {
    listKnots(card, listing);
  }
}

/// Reads the L cards of a phase.
void INPLPR(Run& run, int phase, const std::vector<LCard>& cards) {
  // Done before any card is read, so that PFALL::read and the later check find one slot for each
  // declared parameter, even if the phase has no PKFN card.
  for (PhaseInSource& pair : run.phases[phase].sources) {
    if (pair.shape) pair.peakFunction.parameters.resize(pair.shape->declare().parameters.size());
  }
  for (const LCard& card : cards) readCard(run, phase, card);
}

}  // namespace

void STLSPR(Run& run, int phase, const std::vector<LCard>& cards) {
  Listing& listing = run.listing;
  INPLPR(run, phase, cards);
  // Waits for the last card, since any later PKFN card could still change a peak function.
  for (const PhaseInSource& pair : run.phases[phase].sources) {
    if (pair.shape) PFALL::check(pair.shape->declare(), pair.peakFunction, listing);
  }
  listing.line(" Apparently all PKFN specifiers read in");
  if (run.phases[phase].is(RefinementType::kDILS) && run.phases.size() > 1) {
    ERRMES(listing, Message::kError, Action::kCount,
           "a DILS phase must be the only phase of its run - use LEBI or CAIL beside other phases");
  }
  if (!hasCard(cards, "TFAC")) PTFAC::listDefault(listing);
  run.phases[phase].geometry =
      readGeometricConstraints(cards, run.phases[phase].crystal, run.slackOptions, listing);
  // Stays last, so that errors counted in the steps above are all listed before the run stops.
  stopOnInputErrors(listing, "for Profile Refinement");
}

}  // namespace talvex
