/*
 * Splits the L cards into word, source, phase and values, and gives the other card readers their
 * tools for numbers and messages. walkLCards goes through the sections in order, and walkSection
 * carries the qualifiers from card to card. The LCard keeps the column where its values begin, so
 * that a fresh reader can be made at any time. LCardNumbers then reads from there and remembers
 * the first failure, after which its reads give 0 or nothing.
 */
#include "pr/setup/l_cards.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/numerics/real.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::string_view kSourceLevelWords[] = {"SORC", "SCAL", "RTYP", "WGHT", "PKCN", "ZERO",
                                                  "OTYP", "BACK", "EXCL", "WVLN", "ABSC", "EXTN",
                                                  "PROR", "TTHM", "THE2", "SLAK"};
constexpr std::string_view kPhaseWords[] = {"REFI", "TFAC", "PKFN", "SLIM", "OMIT", "SPHA",
                                            "REFK", "EXTN", "PROR", "SLAK", "ATOM", "BOND",
                                            "ANGL", "EQUB", "LINE", "TORS", "EQUA", "PLAN"};
/// These stand in any section. A qualifier after their word belongs to one parameter, and says
/// nothing about the cards that follow.
constexpr std::string_view kRequestWords[] = {"FIX", "VARY", "RELA", "FUDG"};

constexpr int kWordColumn = 3;

bool isAmong(std::string_view word, Words words) { return std::ranges::count(words, word) > 0; }

/// Reads a card's word. A number may follow its fourth character without a blank.
std::string readWord(CardReader& reader) {
  const std::string_view text = reader.text();
  const std::size_t start = text.find_first_not_of(' ', reader.column() - 1);
  std::string word = reader.RDWORD().value;
  // In "L SCAL25" the word starts at index 2, so the reader is moved to column 7, where the 2
  // stands. Columns count from 1 and indices from 0.
  if (countOf(word) == kWordLength && start + kWordLength < text.size() &&
      LETTER(text[start + kWordLength]) == 0) {
    reader.moveTo(static_cast<int>(start) + kWordLength + 1);
  }
  return word;
}

std::vector<LCard> walkSection(const CardSection& section, Words words, Qualifiers inForce,
                               Listing& listing) {
  constexpr int kNotNamed = -1;
  std::vector<LCard> walked;
  for (const Card& card : section.group('L')) {
    Qualifiers onCard = inForce;
    // The phase is blanked so that a "*P" on this card can be told from one carried over. The
    // source needs no such mark and simply carries on.
    onCard.phase = kNotNamed;
    CardReader reader = card.from(kWordColumn);
    reader.readQualifiers(onCard, listing);
    const std::string word = readWord(reader);
    if (isAmong(word, words)) reader.readQualifiers(onCard, listing);

    const bool namesPhase = onCard.phase != kNotNamed;
    inForce.source = onCard.source;
    if (namesPhase) inForce.phase = onCard.phase;
    // A card whose word is unknown here is kept too, with `belongs` false, so that the caller can
    // deal with it.
    walked.push_back({card, word, inForce.source, inForce.phase, namesPhase, reader.column(),
                      isAmong(word, words) || isAmong(word, kRequestWords)});
  }
  return walked;
}

}  // namespace

CardReader LCard::afterKeyword() const {
  CardReader reader = values();
  reader.RDWORD();
  return reader;
}

LCardGroups walkLCards(const CardStore& cards, int sourceCount, Listing& listing) {
  Qualifiers start{.phaseCount = countOf(cards.phases), .sourceCount = sourceCount};
  LCardGroups groups;
  groups.sourceLevel = walkSection(cards.sourceLevel, kSourceLevelWords, start, listing);
  for (const CardSection& section : cards.phases) {
    groups.phases.push_back(walkSection(section, kPhaseWords, start, listing));
    // walkSection changes only its own copy of the qualifiers, so each phase starts at the first
    // source again, whatever the section before named.
    ++start.phase;
  }
  return groups;
}

bool hasCard(const std::vector<LCard>& cards, std::string_view word, std::optional<int> source) {
  return std::ranges::any_of(cards, [&](const LCard& card) {
    // Without a given source the card is compared with itself, so any source matches.
    return card.word == word && card.source == source.value_or(card.source);
  });
}

void warnWithoutEffect(const LCard& card, std::string_view reason, Listing& listing) {
  ERRMES(listing, Message::kWarning, Action::kPrint,
         "\"" + card.card.trimmed() + "\" has no effect: " + std::string(reason));
}

void reportCardNeeds(const LCard& card, std::string_view what, Listing& listing) {
  ERRCH2(listing, card.word, Action::kCount, "L", "card needs " + std::string(what),
         card.card.text);
}

void LCardNumbers::fail(const std::string& what) {
  // Only the first failure is reported; what follows from it stays silent.
  if (ok_) reportCardNeeds(card_, what, listing_);
  ok_ = false;
}

std::optional<double> LCardNumbers::realIfGiven(std::string_view name) {
  if (!ok_) return std::nullopt;
  const Item<double> number = values_.RDREAL();
  // The end of the card is not an error here, which lets callers read until the numbers run out.
  // `real` is the one that makes it a failure.
  if (number.faulty()) fail("a number that can be read for " + std::string(name));
  return number.ok() ? std::optional(number.value) : std::nullopt;
}

double LCardNumbers::real(std::string_view name) {
  const std::optional<double> number = realIfGiven(name);
  if (!number) fail("a number for " + std::string(name));
  return number.value_or(0);
}

int LCardNumbers::whole(std::string_view name) {
  constexpr double kLargest = 1e9;
  const double number = real(name);
  // The bound comes first, so that the number fits an int before it is truncated. 2.5 fails
  // because it truncates to 2; the 0 of a failed read passes, its error already reported.
  if (std::abs(number) <= kLargest && number == truncated(number)) return truncated(number);
  fail("a whole number for " + std::string(name));
  return 0;
}

std::vector<double> LCardNumbers::list(int most) {
  if (!ok_) return {};
  const int errorsBefore = listing_.inputErrors;
  NumberList numbers = values_.RDNUMS(most, listing_);
  ok_ = numbers.ok();
  // RDNUMS describes a STEP that gives no numbers, but leaves the counting to its caller.
  if (!ok_ && listing_.inputErrors == errorsBefore) ++listing_.inputErrors;
  // What was gathered is returned even if `ok_` has just turned false, so callers that must not
  // use a partial list have to ask ok().
  return std::move(numbers.values);
}

std::optional<LCardNumbers> numbersAfterType(const LCard& card, std::string_view form,
                                             Listing& listing) {
  if (card.keyword() == "TYPE") return LCardNumbers(card, card.afterKeyword(), listing);
  ERRMES(listing, Message::kError, Action::kCount,
         "Format of L " + card.word + " card has changed, it is now " + std::string(form));
  return std::nullopt;
}

std::string qualifierText(int source, int phase) {
  // Source 0 and phase 1 give "*S1 *P2".
  return "*S" + field::I(source + 1, 1) + " *P" + field::I(phase + 1, 1);
}

}  // namespace talvex
