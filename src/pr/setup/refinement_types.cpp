/*
 * Builds the run's sources from the L SORC card, then gives each source a peak centre routine and
 * each phase a refinement type and one peak shape per source. `readSources` must come first,
 * because it sizes the source and phase lists that `readTypes` indexes. Words are turned into
 * types by their place in the tables below. Bad source words and TYPE cards are counted and setup
 * goes on, whereas an L REFI card that is absent or not understood stops the run.
 */
#include "pr/setup/refinement_types.h"

#include <algorithm>
#include <cstdlib>

#include "lib/io/fields.h"
#include "pr/setup/run_setup.h"

namespace talvex {
namespace {

/// In the order of `SourceType`.
constexpr std::string_view kSourceCodes[] = {"TF", "CN", "LX", "SR", "ED"};
// Indexed by type number less 1, so it must keep the length and order of the codes above.
constexpr std::string_view kSourceDescriptions[] = {"Time of flight", "Constant wavelength neutron",
                                                    "Constant Wavelength X-ray",
                                                    "Synchrotron X-Ray", "Energy Dispersive"};

/// In the order of `RefinementType`.
constexpr std::string_view kRefinementWords[] = {"RIET", "CAIL", "SAPS", "APES",
                                                 "RAPS", "PEWS", "LEBI", "DILS"};

// The length of the longest description, "Constant wavelength neutron".
constexpr int kDescriptionWidth = 27;

/// The member of an enumeration that a word stands for. Member 0 is the unknown one.
template <class Enumeration>
Enumeration named(std::string_view word, std::span<const std::string_view> words) {
  // The match is exact. LX is at index 2 of the source codes and so gives 3, while a word not in
  // the table gives 0.
  const auto found = std::ranges::find(words, word);
  return static_cast<Enumeration>(found == words.end() ? 0 : found - words.begin() + 1);
}

/// Empty for a number that is no source type.
std::string describeSource(int typeNumber) {
  // The number can be any digit of a refining mode, so the test keeps one such as 7 from reading
  // past the five entries.
  const bool known = typeNumber >= 1 && typeNumber <= countOf(kSourceDescriptions);
  return known ? std::string(kSourceDescriptions[typeNumber - 1]) : "";
}

std::string describeSource(SourceType type) { return describeSource(static_cast<int>(type)); }

// SR and ED are recognised words without routines. `addSource` reports such a source once, and
// `reportRoutine` asks here so as not to complain again of each number chosen for it.
bool hasRoutines(SourceType type) {
  return type == SourceType::kTimeOfFlight || type == SourceType::kNeutron ||
         type == SourceType::kLabXray;
}

void addSource(Run& run, const std::string& word, const Card& card) {
  Listing& listing = run.listing;
  // Checked before the source is added, so that the list cannot pass its limit.
  ERRCHK::roomForAnother(listing, countOf(run.sources), kMaxSources, Action::kStop,
                         "PR data sources");
  const SourceType type = named<SourceType>(word, kSourceCodes);
  // Added even if the word is unknown, so that the sources named after it keep their numbers.
  run.sources.emplace_back().instrument.type = type;
  if (type == SourceType::kUnknown) {
    ERRCH2(listing, word, Action::kCount, "data source word <", "> not recognised", card.text);
    return;
  }
  // The size already includes this source, so numbered lines begin with source 2.
  if (run.sources.size() == 1) {
    MESS(listing, 1, "Source of data       : " + describeSource(type));
  } else {
    listing.line(" Source of data no." + field::I(countOf(run.sources), 3) + " : " +
                 field::A(describeSource(type), kDescriptionWidth));
  }
  if (!hasRoutines(type)) {
    ERRCH2(listing, word, Action::kCount, "there is no peak function for a source of type",
           "- use TF, CN or LX on the L SORC card");
  }
}

/// One of the two kinds of routine that a TYPE card chooses for a source.
struct RoutineKind {
  std::string word;
  std::string title;
};

/// For each source, the number on its last TYPE card; 0 when it has none.
std::vector<int> routineNumbers(const Run& run, const std::vector<LCard>& cards,
                                const RoutineKind& kind) {
  // Starts at 0 throughout, which `reportRoutine` takes to mean no card; a TYPE card that gives 0
  // is therefore reported in the same way.
  std::vector<int> numbers(run.sources.size());
  for (const LCard& card : cards) {
    if (card.word != kind.word || card.keyword() != "TYPE") continue;
    // Relies on the card's source being below the number of sources.
    numbers[card.source] = LCardNumbers(card, card.afterKeyword(), run.listing).whole("the type");
  }
  return numbers;
}

/// Lists the number chosen for a source, or says what is wrong with it.
void reportRoutine(const Run& run, const RoutineKind& kind, int phase, int source, int number,
                   bool exists) {
  const std::string place =
      " for phase" + field::I(phase + 1, 3) + " source" + field::I(source + 1, 3);
  // Returns here so that a source without a number gets one message, not a second about its null
  // routine.
  if (number == 0) {
    run.listing.countedError(" ERROR ** need L " + kind.word + " TYPE card" + place);
    return;
  }
  run.listing.line((run.sources.size() > 1 ? " For source" + field::I(source + 1, 3) : "") + " " +
                   kind.title + " =" + field::I(number, 3));
  const SourceType type = run.sources[source].instrument.type;
  if (!exists && hasRoutines(type)) {
    ERRIN2(run.listing, number, Action::kCount, kind.title,
           "has no routine for " + describeSource(type) + " data - change the L " + kind.word +
               " TYPE card" + place);
  }
}

// A peak centre belongs to a source and is shared by all phases, so its cards are those of the
// source level, and the phase passed to `reportRoutine` is just the first.
void choosePositions(Run& run, const std::vector<LCard>& cards) {
  const RoutineKind kind{"PKCN", "Peak centre type"};
  const std::vector<int> numbers = routineNumbers(run, cards, kind);
  for (int k = 0; k < countOf(run.sources); ++k) {
    Source& source = run.sources[k];
    source.position = PCXX(source.instrument.type, numbers[k]);
    reportRoutine(run, kind, 0, k, numbers[k], source.position != nullptr);
  }
}

// Takes the cards of one phase, so two phases may use different peak functions for the same
// source.
void chooseShapes(Run& run, int phase, const std::vector<LCard>& cards) {
  const RoutineKind kind{"PKFN", "Peak function type"};
  const std::vector<int> numbers = routineNumbers(run, cards, kind);
  for (int k = 0; k < countOf(run.sources); ++k) {
    std::unique_ptr<PeakShape>& shape = run.phases[phase].sources[k].shape;
    shape = PFXX(run.sources[k].instrument.type, numbers[k]);
    reportRoutine(run, kind, phase, k, numbers[k], shape != nullptr);
  }
}

/// The hundreds digit of a numeric refining mode gives the refinement type, and its tens digit must
/// be the type of the first source.
RefinementType typeOfMode(int mode, SourceType firstSource, Listing& listing) {
  constexpr int kLargestMode = 349;
  // For mode -123, -123 / 10 is -12 and its remainder by 10 is -2, so the digit is 2, which is CN.
  // The remainder keeps the sign of the mode, hence the absolute value.
  const int sourceDigit = std::abs(mode / 10 % 10);
  if (sourceDigit != static_cast<int>(firstSource)) {
    MESS(listing, 1, "Program is written for " + describeSource(firstSource));
    MESS(listing, 0, "Data given for " + describeSource(sourceDigit));
    ERRMES(listing, Message::kError, Action::kStop, "wrong MAIN program");
  }
  // Mode 420 passes the digit test for a CN source and stops here. The limit leaves 3 as the
  // largest hundreds digit, so numbers reach only the first four types, and LEBI or DILS must be
  // given as words.
  if (mode < -kLargestMode || mode > kLargestMode) {
    ERRIN2(listing, mode, Action::kStop, "refining mode", "not allowed");
  }
  // Mode 20 gives 1, RIET, and both 223 and -223 give 3, SAPS. The sign matters only to
  // `readTypes`.
  return static_cast<RefinementType>(std::abs(mode) / 100 + 1);
}

RefinementType typeOfWord(const std::string& word, int phase, Listing& listing) {
  const RefinementType type = named<RefinementType>(word, kRefinementWords);
  if (type == RefinementType::kUnknown) {
    ERRCH2(listing, word, Action::kStop, "refinement type word", "not recognised");
  }
  listing.line("\n Phase" + field::I(phase + 1, 3) + " : Refinement type " +
               field::A(word, kDescriptionWidth));
  // Only a warning: the phase keeps its type and the run goes on.
  if (type == RefinementType::kRAPS || type == RefinementType::kPEWS) {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "a " + word + " phase has no intensities: phase" + field::I(phase + 1, 3) +
               " contributes nothing to the profile");
  }
  return type;
}

/// Reads the L REFI card of a phase, and returns its number if it holds one.
std::optional<int> readRefinementType(Run& run, int phase, const std::vector<LCard>& cards) {
  // The first L REFI card of the phase is the one used. Stopping when there is none keeps the end
  // iterator from being dereferenced below.
  const auto card = std::ranges::find(cards, "REFI", &LCard::word);
  if (card == cards.end()) ERRMES(run.listing, Message::kNeedCard, Action::kStop, "L REFI");
  const Item<int> mode = card->values().RDINTG();
  // A value that does not read as a number is taken as a word. The first source is there to
  // compare with because `readSources` leaves at least one.
  run.phases[phase].type = mode.ok()
                               ? typeOfMode(mode.value, run.sources[0].instrument.type, run.listing)
                               : typeOfWord(card->values().token().value, phase, run.listing);
  return mode.ok() ? std::optional(mode.value) : std::nullopt;
}

}  // namespace

void REFSET::readSources(Run& run) {
  WRLINE(run.listing, 1, kRuleWidth, '-', 1);
  const std::vector<Card> found = FINDCD(run.cards.sourceLevel, 'L', "SORC");
  if (found.empty()) {
    // The type would come from the first two letters of the program's name, which give none.
    ERRCH2(run.listing, "TA", Action::kCount, "data source word <", "> not recognised");
  } else {
    CardReader words = found.front().from(2);
    // Drops the word SORC itself, which would otherwise be taken for a source.
    words.token();
    // Each word makes a source of its own, so "TF TF" gives two.
    for (auto word = words.token(); word.ok(); word = words.token()) {
      addSource(run, word.value, found.front());
    }
  }
  if (run.sources.empty()) {
    // With no card the error was already counted above, so it is only printed here; a card that
    // names no source is counted now.
    ERRMES(run.listing, Message::kNeed, found.empty() ? Action::kPrint : Action::kCount,
           "L SORC card giving TF, CN or LX for each source, in the first section");
    run.sources.emplace_back();
  }
  // Done once the number of sources is final, since every phase holds one place per source.
  run.phases.resize(run.cards.phases.size());
  for (Phase& phase : run.phases) phase.sources.resize(run.sources.size());
}

bool REFSET::readTypes(Run& run, const LCardGroups& cards) {
  choosePositions(run, cards.sourceLevel);
  bool includeZeroPeakPoints = false;
  for (int phase = 0; phase < countOf(run.phases); ++phase) {
    // A word leaves the flag alone, and a later number replaces it: 123 then RIET returns true,
    // 123 then -123 returns false.
    if (const std::optional<int> mode = readRefinementType(run, phase, cards.phases[phase])) {
      includeZeroPeakPoints = *mode > 0;
    }
    chooseShapes(run, phase, cards.phases[phase]);
  }
  WRLINE(run.listing, 1, kRuleWidth, '-', 1);
  return includeZeroPeakPoints;
}

}  // namespace talvex
