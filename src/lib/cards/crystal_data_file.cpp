// Reads the crystal data file into the card store.

#include <optional>
#include <string_view>
#include <utility>

#include "lib/cards/card_store.h"
#include "lib/cards/saved_fourier.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/numerics/real.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

/// The cards of one section, in the order read and by letter.
class SectionBuilder {
 public:
  /// `inherited` holds the groups that the section has before it reads any card of its own.
  SectionBuilder(CardSection inherited, int firstRecord)
      : byLetter(std::move(inherited)), firstRecord_(firstRecord) {}

  /// Takes a card, unless it would start a second group of its letter.
  bool add(Card card, Listing& listing) {
    card.record = firstRecord_ + countOf(inOrder);
    ERRCHK::roomForAnother(listing, card.record, kMaxCards, Action::kStop, "cards");
    if (!card.isComment()) {
      std::vector<Card>& group = byLetter.groups[card.letter() - 'A'];
      if (card.letter() != lastLetter_ && !group.empty()) {
        ERRCH2(listing, std::string(1, card.letter()), Action::kCount,
               "more than one group of cards labelled", "found on crystal data file");
        return false;
      }
      lastLetter_ = card.letter();
      group.push_back(card);
    }
    inOrder.push_back(std::move(card));
    return true;
  }

  /// Is the section's own last M card "M GET"?
  bool wantsSavedCards() const {
    const std::vector<Card>& mapCards = byLetter.group('M');
    return !mapCards.empty() && mapCards.back().record >= firstRecord_ &&
           mapCards.back().firstWord() == "GET";
  }

  std::vector<Card> inOrder;
  CardSection byLetter;

 private:
  int firstRecord_;
  char lastLetter_ = ' ';
};

/// Only the first 80 columns of a line are read. A word or number of a card that is read, cut
/// there, would be taken for another; any other text that stands beyond is only lost.
void reportLostText(const Card& card, std::string_view line, const InputFile& file,
                    Listing& listing) {
  const std::string where = "line " + std::to_string(file.position()) + " of file " + file.FILNOM();
  const bool cut = line[kCardWidth - 1] != ' ' && line[kCardWidth] != ' ';
  if (cut && isReadForValues(card.letter())) {
    ERRMES(listing, Message::kError, Action::kCount,
           where + " has a word or number that runs past column 80: split the card in two");
  } else {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           where + " goes beyond column 80; the rest is ignored");
  }
}

/// How the reading of a section ended.
enum class SectionEnd {
  kFileEnd,
  kSeparator,    ///< another section follows
  kSecondGroup,  ///< a card began a second group of its letter; the rest of the file is unread
};

/// Reads cards up to the next separator.
SectionEnd readCards(InputFile& file, SectionBuilder& section, Listing& listing) {
  while (const auto line = file.line()) {
    const Card card{field::A(*line, kCardWidth)};
    if (LENGT(card.text) == 0) continue;
    if (LETTER(card.letter()) == 0) {
      if (section.inOrder.empty()) continue;
      return SectionEnd::kSeparator;
    }
    if (LENGT(*line) > kCardWidth) reportLostText(card, *line, file, listing);
    if (card.letter() == 'Y') listing.line(" " + card.trimmed().substr(1));
    if (!section.add(card, listing)) return SectionEnd::kSecondGroup;
  }
  return SectionEnd::kFileEnd;
}

void listCardCounts(const CardSection& section, Listing& listing) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const int count = countOf(section.group(letter));
    if (count == 0) continue;
    listing.line(field::X(5) + field::I(count, 4) + (count > 1 ? " cards" : " card ") +
                 "  labelled " + letter);
  }
}

void setDiagnosticLevel(const CardSection& section, Listing& listing) {
  if (listing.diagnosticLevel != 0) return;
  listing.diagnosticLevel = truncated(ONCARD(section, 'I', "OUTP").value_or(0));
  if (listing.diagnosticLevel == 0) return;
  listing.line("\n Diagnostic output at number" + field::I(listing.diagnosticLevel, 5) +
               " required\n");
}

/// Reads the next section as the last phase of `store`. A section without a card can only be
/// the last, after a separator that ends the file: it is left out of the store, and so is its
/// phase, and nothing is listed.
std::optional<SectionEnd> CDFIN(InputFile& file, CardStore& store, FileTable& files,
                                Listing& listing) {
  CardSection& phase = store.phases.back();
  const SectionBuilder empty(phase, countOf(store.records));
  SectionBuilder section = empty;
  SectionEnd end = readCards(file, section, listing);
  if (section.inOrder.empty() && !store.records.empty()) {
    ERRMES(listing, Message::kWarning, Action::kPrint,
           "the crystal data file ends with a line that separates sections, and no cards after "
           "it: the empty section is ignored");
    return std::nullopt;
  }
  if (section.wantsSavedCards()) {
    const std::vector<Card> merged = MAJUST(section.byLetter, files, listing);
    section = empty;
    for (const Card& card : merged) {
      if (section.add(card, listing)) continue;
      end = SectionEnd::kSecondGroup;
      break;
    }
  }

  const bool inheritsInstructions = !phase.group('I').empty();
  phase = std::move(section.byLetter);
  store.records.insert(store.records.end(), section.inOrder.begin(), section.inOrder.end());
  store.sectionEnds.push_back(countOf(store.records));

  MESS(listing, 1,
       (store.phases.size() == 1 ? "Data" : "Next phase data") +
           (" read by PREFIN from file " + file.FILNOM()));
  listCardCounts(phase, listing);
  if (!inheritsInstructions) phase.instructions = INPUTI(phase.group('I'), listing);
  setDiagnosticLevel(phase, listing);
  // What the unread rest of the file lacks would only bring false messages.
  if (end == SectionEnd::kSecondGroup) stopOnInputErrors(listing, "on crystal data file");
  return end;
}

}  // namespace

CardStore readCrystalDataFile(InputFile& file, FileTable& files, Listing& listing) {
  constexpr int kL = 'L' - 'A';
  CardStore store;
  store.phases.emplace_back();
  const auto another = [](std::optional<SectionEnd> end) { return end == SectionEnd::kSeparator; };
  bool more = another(CDFIN(file, store, files, listing));
  store.sourceLevel.groups[kL] = store.phases[0].groups[kL];
  if (more) {
    store.phases[0].groups[kL].clear();
    const std::optional<SectionEnd> end = CDFIN(file, store, files, listing);
    if (!end) store.phases[0].groups[kL] = store.sourceLevel.groups[kL];
    more = another(end);
  }
  store.sourceLevel.instructions = store.phases[0].instructions;

  const auto& runItems = store.sourceLevel.instructions.items;
  while (more) {
    store.phases.emplace_back();
    const std::optional<SectionEnd> end = CDFIN(file, store, files, listing);
    if (!end) {
      store.phases.pop_back();
      break;
    }
    ERRCHK::roomForAnother(listing, countOf(store.phases) - 1, kMaxPhases, Action::kStop, "phases");
    auto& items = store.phases.back().instructions.items;
    items.insert(items.end(), runItems.begin(), runItems.end());
    more = another(end);
  }
  return store;
}

}  // namespace talvex
