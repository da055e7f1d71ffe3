/*
 * Moves scale factors and overall temperature factors between the text of L cards and the
 * Refinable values of the run. The readers store a value, echo it in the listing and, for scales,
 * warn of a zero that was really read. The card makers go the other way and write the current
 * values out in the form that the readers take.
 */
#include "pr/setup/scale_cards.h"

#include <algorithm>

#include "lib/cards/card_writer.h"
#include "lib/io/fields.h"

namespace talvex {
namespace {

void warnOfZeroScale(const LCard& card, const std::string& owner, int index, Listing& listing) {
  ERRMES(listing, Message::kWarning, Action::kPrint,
         owner + field::I(index + 1, 3) +
             " has a scale of 0 and so no peaks - give it one on the L " + card.word + " card");
}

}  // namespace

void LSSCAL::read(const LCard& card, std::vector<Source>& sources, Listing& listing) {
  LCardNumbers numbers(card, listing);
  const std::vector<double> scales = numbers.list(countOf(sources));
  MESS(listing, 1, "Scale factor(s) :");
  PRILIS(listing, scales);
  for (int k = 0; k < countOf(sources); ++k) {
    // Scales go to the sources by position. With three sources and two numbers on the card, the
    // third source keeps the scale it had, and is still tested for zero below.
    if (k < countOf(scales)) sources[k].scale.value = static_cast<Real>(scales[k]);
    // After a reading error a zero may just be the value left behind, so the warning is held back.
    if (numbers.ok() && sources[k].scale.value == 0) warnOfZeroScale(card, "source", k, listing);
  }
}

void LSSCAL::checkCount(const std::vector<LCard>& cards, Listing& listing) {
  const auto count = std::ranges::count(cards, "SCAL", &LCard::word);
  if (count == 0) ERRMES(listing, Message::kNeedCard, Action::kCount, "L SCAL");
  if (count > 1) {
    ERRMES(listing, Message::kError, Action::kStop, "Found more than one card labelled L SCAL");
  }
}

std::string LSSCAL::newCard(const std::string& head, const std::vector<Source>& sources) {
  CardWriter writer(head);
  // The order must stay that of the sources, because the card holds no source numbers.
  for (const Source& source : sources) writer.general(source.scale, 12, 5);
  return writer.card();
}

void LPSCAL::read(const LCard& card, int phase, Refinable& scale, Listing& listing) {
  LCardNumbers numbers(card, listing);
  scale.value = static_cast<Real>(numbers.real("the scale of the phase"));
  listing.line("\n Scale factor for phase" + field::I(phase + 1, 4) + " =" +
               field::F(scale.value, 10, 4));
  if (numbers.ok() && scale.value == 0) warnOfZeroScale(card, "phase", phase, listing);
}

std::string LPSCAL::newCard(const std::string& head, const Refinable& scale) {
  return CardWriter(head).fixed(scale, 10, 5).card();
}

void PTFAC::read(const LCard& card, Refinable& temperatureFactor, Listing& listing) {
  auto numbers = numbersAfterType(card, "L TFAC *Sn *Pn TYPE 1 value", listing);
  // Without usable numbers the temperature factor keeps its value and nothing is listed.
  if (!numbers) return;
  // Read to step over the type, which stands before the value; the result is not needed.
  numbers->whole("the type");
  temperatureFactor.value = static_cast<Real>(numbers->real("the temperature factor"));
  listing.line("\n Overall isotropic temperature factor for source " +
               field::I(card.source + 1, 2) + " and phase " + field::I(card.phase + 1, 2) + " =" +
               field::F(temperatureFactor.value, 10, 4));
}

// Lists the assumption but sets nothing: the zero has to be in the parameter already.
void PTFAC::listDefault(Listing& listing) {
  MESS(listing, 1, "No L POTF card read - assuming POTF=0. and fixed");
}

std::string PTFAC::newCard(int source, int phase, const Refinable& temperatureFactor) {
  return CardWriter("L TFAC " + qualifierText(source, phase) + " TYPE 1")
      .fixed(temperatureFactor, 11, 4)
      .card();
}

}  // namespace talvex
