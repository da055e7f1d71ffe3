/*
 * Rebuilds the L cards from the refined parameters, as a map from the record number of an old card
 * to the lines that replace it. Each section is handled in two steps: first its existing cards are
 * renewed one for one by their word, then values that differ from what the cards would give are
 * appended to the entry of its last L card. That order matters, because renewing assigns the entry
 * and would wipe out anything appended earlier. Where cards overlap, the later one is taken to
 * win, and the searches for missing cards rest on that.
 */
#include "pr/output/new_l_cards.h"

#include <algorithm>

#include "lib/io/fields.h"
#include "lib/lsq/constraint_cards.h"
#include "pf/peak_cards.h"
#include "pr/setup/background_cards.h"
#include "pr/setup/correction_cards.h"
#include "pr/setup/position_cards.h"
#include "pr/setup/scale_cards.h"
#include "pr/setup/source_cards.h"

namespace talvex {
namespace {

using Lines = std::vector<std::string>;

/// The new form of the source-level card that has this `index` among `cards`.
Lines renewedSourceCard(const Run& run, const std::vector<LCard>& cards, int index) {
  // The whole list is passed, not just the card, because a BACK card depends on those before it.
  // `source` and `phase` of the card index the run directly, so both must be in range.
  const LCard& card = cards[index];
  const Source& source = run.sources[card.source];
  const PhaseInSource& pair = run.phases[card.phase].sources[card.source];
  const std::string& word = card.word;
  if (word == "SCAL") return {LSSCAL::newCard(card.head(), run.sources)};
  if (word == "RTYP") return {newRangeCard(card, source.instrument.type, run.listing)};
  if (word == "PKCN" || word == "WVLN") return {newCentreCard(run, card)};
  if (word == "ABSC") return {ABCRPR::newCard(card, source.absorption)};
  if (word == "EXTN") return {EXCRPR::newCard(card.source, card.phase, pair.extinction)};
  if (word == "PROR") return {PREFOR::newCard(card.source, card.phase, pair.texture)};
  if (word == "TTHM") return {TTHMLX::newCard(card.head(), source.monochromator)};
  if (word == "ZERO") {
    // A card that names no phase stands for all of them and takes the value of the first; one that
    // names a phase takes that phase's own.
    const Phase& phase = run.phases[card.onlyPhase().value_or(0)];
    return {ZEROPR::newCard(card.head(), phase.sources[card.source].centre.zero)};
  }
  if (word == "BACK") {
    // Tells BACKPR which of the source's BACK cards this is, counted from 0. In the order source
    // 1, source 2, source 1, the third card gets 1, since the card of the other source is not
    // counted.
    const auto earlier = std::count_if(
        cards.begin(), cards.begin() + index,
        [&](const LCard& other) { return other.word == word && other.source == card.source; });
    return BACKPR::newCards(card, static_cast<int>(earlier), source.background);
  }
  // A card with any other word holds nothing renewed here and is kept, trimmed.
  return {card.card.trimmed()};
}

/// The new form of a card in the section of `phase`.
Lines renewedPhaseCard(const Run& run, const Phase& phase, const LCard& card) {
  const PhaseInSource& pair = phase.sources[card.source];
  // TFAC and EXTN cards are renewed from the phase that the card names, which need not be the one
  // whose section holds it.
  const PhaseInSource& namedPair = run.phases[card.phase].sources[card.source];
  const std::string& word = card.word;
  if (word == "TFAC") return {PTFAC::newCard(card.source, card.phase, namedPair.temperatureFactor)};
  if (word == "EXTN") return {EXCRPR::newCard(card.source, card.phase, namedPair.extinction)};
  if (word == "PROR") return {PREFOR::newCard(card.source, card.phase, pair.texture)};
  if (word == "SPHA") return {LPSCAL::newCard(card.head(), phase.scale)};
  if (word == "ATOM") return {GEOMCO::newAtomCard(card.values(), phase.geometry, phase.crystal)};
  if (word == "PKFN") {
    return {PFALL::newCard(card.keyword(), card.afterKeyword(), pair.shape->declare(),
                           pair.peakFunction)};
  }
  return {card.card.trimmed()};
}

/// The head of a card that is added for a source as a whole.
std::string sourceHead(int source, const std::string& word) {
  // Sources count from 0 in memory and from 1 on cards: source 0 with "ZERO" gives "L *S1 ZERO".
  return "L *S" + field::I(source + 1, 1) + " " + word;
}

/// Does one of the `chosen` cards give a value to this phase alone, with no card for every phase
/// after it?
template <class Choice>
bool hasOwnCard(const std::vector<LCard>& cards, int phase, Choice chosen) {
  // Searches from the end for the last chosen card that reaches this phase, whether it names the
  // phase or none. An own card followed by a shared one therefore gives false, as the shared one
  // overrides it; the reverse order gives true.
  const auto last = std::find_if(cards.rbegin(), cards.rend(), [&](const LCard& card) {
    return chosen(card) && card.onlyPhase().value_or(phase) == phase;
  });
  return last != cards.rend() && last->onlyPhase();
}

// The first phase supplies the shared value, and other phases get a card only where theirs
// differs.
void addZeroPoints(const Run& run, const std::vector<LCard>& cards, int source, Lines& added) {
  const auto isZeroCard = [&](const LCard& card) {
    return card.word == "ZERO" && card.source == source;
  };
  const auto isSharedCard = [&](const LCard& card) {
    return isZeroCard(card) && !card.onlyPhase();
  };
  const Refinable& shared = run.phases.front().sources[source].centre.zero;
  const bool addsShared = shared.value != 0 && std::ranges::none_of(cards, isSharedCard);
  if (addsShared) added.push_back(ZEROPR::newCard(sourceHead(source, "ZERO"), shared));
  for (int phase = 1; phase < countOf(run.phases); ++phase) {
    const Refinable& own = run.phases[phase].sources[source].centre.zero;
    // A shared card added here stands after every existing card and would override the phases'
    // own, so those that differ are written again behind it. With 0.02 in the first phase, 0.05 in
    // the second and a card for the second alone, two cards are added: shared 0.02, then 0.05 for
    // the second phase.
    if (own.value != shared.value && (addsShared || !hasOwnCard(cards, phase, isZeroCard))) {
      added.push_back(ZEROPR::newCard("L " + qualifierText(source, phase) + " ZERO", own));
    }
  }
}

// Only phases after the first can gain a card; each is compared with the first.
void addInstrumentCoefficients(const Run& run, const std::vector<LCard>& cards, int source,
                               Lines& added) {
  const auto isCoefficientsCard = [&](const LCard& card) {
    return (card.word == "PKCN" || card.word == "WVLN") && card.source == source &&
           classifyCentreCard(card, run.sources[source]) == CentreCard::kCoefficients;
  };
  // Takes just the leading coefficients that the source's position model counts as instrumental;
  // the array must hold at least that many.
  const auto coefficientsOf = [&](int phase) {
    return std::span(run.phases[phase].sources[source].centre.coefficients)
        .first(run.sources[source].position->instrumentCoefficients());
  };
  for (int phase = 1; phase < countOf(run.phases); ++phase) {
    // Compares values alone, so a difference in esd does not call for a card.
    const bool shares = std::ranges::equal(coefficientsOf(phase), coefficientsOf(0), {},
                                           &Refinable::value, &Refinable::value);
    if (!shares && !hasOwnCard(cards, phase, isCoefficientsCard)) {
      added.push_back(newCoefficientsCard(run, source, phase));
    }
  }
}

void addMonochromator(const Run& run, const std::vector<LCard>& cards, int source, Lines& added) {
  const MonochromatorParameters& monochromator = run.sources[source].monochromator;
  // These parameters belong to the source, so the head names no phase. A value of exactly 0 needs
  // no card.
  if (monochromator.twoTheta.value != 0 && !hasCard(cards, "TTHM", source)) {
    added.push_back(TTHMLX::newCard(sourceHead(source, "TTHM"), monochromator));
  }
}

/// Does any section hold a card with this word for the source and phase?
bool hasPairCard(const LCardGroups& groups, std::string_view word, int source, int phase) {
  // Looks in every section, because such a card names its own source and phase and may stand
  // outside the section of that phase. Without this, a value could be written twice. A card whose
  // `belongs` is false does not count.
  const auto holdsOne = [&](const std::vector<LCard>& cards) {
    return std::ranges::any_of(cards, [&](const LCard& card) {
      return card.belongs && card.word == word && card.source == source && card.phase == phase;
    });
  };
  return holdsOne(groups.sourceLevel) || std::ranges::any_of(groups.phases, holdsOne);
}

/// Adds the cards of the values of a phase that were refined away from their defaults.
void addPhaseValues(const Phase& phase, int index, const LCardGroups& groups, Lines& added) {
  // The scale defaults to 1, not 0, and its card names no phase, so only this phase's own section
  // is searched. A scale of 1.2 without an SPHA card gets one.
  if (phase.scale.value != 1 && !hasCard(groups.phases[index], "SPHA")) {
    added.push_back(LPSCAL::newCard("L SPHA", phase.scale));
  }
  for (int source = 0; source < countOf(phase.sources); ++source) {
    const PhaseInSource& pair = phase.sources[source];
    if (pair.temperatureFactor.value != 0 && !hasPairCard(groups, "TFAC", source, index)) {
      added.push_back(PTFAC::newCard(source, index, pair.temperatureFactor));
    }
    if (pair.extinction.coefficient.value != 0 && !hasPairCard(groups, "EXTN", source, index)) {
      added.push_back(EXCRPR::newCard(source, index, pair.extinction));
    }
  }
}

}  // namespace

// NWINPR looks up each record in this map and writes the lines found there in place of the card,
// so the keys must be record numbers of the card store.
std::map<int, std::vector<std::string>> newLCards(const Run& run) {
  const LCardGroups groups = walkLCards(run.cards, countOf(run.sources), run.listing);
  std::map<int, Lines> renewed;

  // No section is without L cards: there is at least an L SORC or an L REFI.
  const std::vector<LCard>& sourceCards = groups.sourceLevel;
  for (int i = 0; i < countOf(sourceCards); ++i) {
    renewed[sourceCards[i].card.record] = renewedSourceCard(run, sourceCards, i);
  }
  for (int source = 0; source < countOf(run.sources); ++source) {
    // Taken after the loop above has assigned this entry, so the additions follow the renewed last
    // card. All sources append to the same entry, in order of source.
    Lines& atEnd = renewed[sourceCards.back().card.record];
    addZeroPoints(run, sourceCards, source, atEnd);
    addInstrumentCoefficients(run, sourceCards, source, atEnd);
    addMonochromator(run, sourceCards, source, atEnd);
  }

  for (int index = 0; index < countOf(run.phases); ++index) {
    const Phase& phase = run.phases[index];
    for (const LCard& card : groups.phases[index]) {
      renewed[card.card.record] = renewedPhaseCard(run, phase, card);
    }
    // The last card of the section has been renewed by now; `back()` needs the section to hold at
    // least one L card.
    addPhaseValues(phase, index, groups, renewed[groups.phases[index].back().card.record]);
  }
  return renewed;
}

}  // namespace talvex
