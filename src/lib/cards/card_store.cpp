#include "lib/cards/card_store.h"

#include <algorithm>
#include <array>

#include "lib/io/characters.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

// The message in INPUTI spells this number out, so the two must change together.
constexpr int kMaxInstructions = 20;

/// Every word of the I cards that TALVEX reads, and only those.
constexpr std::array<std::string_view, 19> kInstructionWords = {
    // the cycles and their listing
    "NCYC", "CYC1", "PRIN", "MCOR", "PRDM", "CONV",
    // the profile files and the listing of reflections
    "PRFC", "PRFO", "PRPR", "PRCV", "PREE", "XXXX", "PDER", "PVAL", "ZBAK",
    // slack constraints, diagnostics, reflections and symmetry
    "PRSK", "OUTP", "SMAX", "FRIE"};

bool isInstructionWord(std::string_view word) {
  return std::ranges::find(kInstructionWords, word) != kInstructionWords.end();
}

template <class Test>
std::vector<Card> cardsWhere(const CardSection& cards, char letter, Test test) {
  std::vector<Card> found;
  for (const Card& card : cards.group(letter)) {
    if (test(card)) found.push_back(card);
  }
  return found;
}

}  // namespace

char Card::letter() const {
  return LETTER(text[0]) == 0 ? text[0] : static_cast<char>('A' + LETTER(text[0]) - 1);
}

std::string Card::trimmed() const { return std::string(withoutTrailingBlanks(text)); }

std::optional<double> InstructionCardValues::find(std::string_view word) const {
  word = withoutTrailingBlanks(word);
  // Otherwise the cards would warn that the word is read by nothing.
  if (!isInstructionWord(word)) {
    stopOnProgramError("I card word " + std::string(word) + " missing from the table of them");
  }
  // The first entry wins: of "NCYC 3 NCYC 5" the 3 counts.
  for (const Entry& item : items) {
    if (item.word == word) return item.value;
  }
  return std::nullopt;
}

std::optional<Card> CARDIN(const CardStore& store, int phase, int record, Listing& listing) {
  // Phase 0 starts at record 0 and takes in the source section if there is one. With section ends
  // 4, 6 and 9, phase 1 is records 6 to 8 when there is a source section, and records 4 and 5 when
  // there is none.
  const int section = store.hasSourceSection() ? phase + 1 : phase;
  const int first = phase == 0 ? 0 : store.sectionEnds[section - 1];
  const int end = store.sectionEnds[section];
  if (record < first || record >= end) {
    ERRIN2(listing, record + 1LL, Action::kStop, "record",
           "requested from crystal data is not there");
  }
  for (; record < end; ++record) {
    if (!store.records[record].isComment()) return store.records[record];
  }
  return std::nullopt;
}

std::vector<Card> FINDCD(const CardSection& cards, char letter, std::string_view word) {
  return cardsWhere(cards, letter, [&](const Card& card) {
    const auto start = card.text.find_first_not_of(' ', 1);
    if (start == std::string::npos) return false;
    // Only as many characters as `word` has are compared, so "C1" also finds a card for C10.
    return withoutTrailingBlanks(std::string_view(card.text).substr(start, word.size())) ==
           withoutTrailingBlanks(word);
  });
}

std::vector<Card> CDSCAN(const CardSection& cards, char letter,
                         const std::vector<std::string_view>& words) {
  return cardsWhere(cards, letter, [&](const Card& card) {
    const std::string first = card.firstWord();
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return first == withoutTrailingBlanks(word); });
  });
}

std::optional<double> ONCARD(const CardSection& cards, char letter, std::string_view word) {
  if (letter == 'I') return cards.instructions.find(word);
  for (const Card& card : cards.group(letter)) {
    CardReader reader = card.from(3);
    // token cuts what it reads to 4 characters, so a longer `word` is not found. A word with no
    // number behind it gives 0, not nullopt.
    for (auto token = reader.token(); token.ok(); token = reader.token()) {
      if (token.value == withoutTrailingBlanks(word)) return reader.RDREAL().value;
    }
  }
  return std::nullopt;
}

Item<double> instructionValue(CardReader& reader) {
  // The copy looks ahead while the reader stays put: in "NCYC PRIN 0", NCYC has no number, and
  // PRIN is still read next.
  if (CardReader ahead = reader; ahead.RDWORD().ok()) return {};
  return reader.RDREAL();
}

InstructionCardValues INPUTI(const std::vector<Card>& cards, Listing& listing) {
  InstructionCardValues values;
  for (const Card& card : cards) {
    CardReader reader = card.from(2);
    for (auto word = reader.RDWORD(); !word.absent(); word = reader.RDWORD()) {
      if (countOf(values.items) == kMaxInstructions) {
        ERRMES(listing, Message::kError, Action::kCount, "more than 20 items on I cards");
        return values;
      }
      // A word that failed hands its code on, so that a stray number, such as the 4 in "NCYC 3 4",
      // is reported below.
      const Item<double> number = word.ok() ? instructionValue(reader) : Item<double>{0, word.code};
      if (number.faulty()) {
        ERRIN2(listing, reader.column(), Action::kCount, "cannot interpret card at point",
               "expecting a word and its number", card.text);
        // The rest of this card is given up, but the cards after it are still read.
        break;
      }
      if (!isInstructionWord(word.value)) {
        ERRMES(listing, Message::kWarning, Action::kPrint,
               "the I card word " + word.value + " is read by nothing, and so does nothing");
        continue;
      }
      if (number.absent()) {
        // Its default would stand in silence: NCYC alone would only calculate.
        ERRCH2(listing, word.value, Action::kCount, "the I card word",
               "needs a number after it, with a blank between them", card.text);
        continue;
      }
      values.items.push_back({word.value, number.value});
    }
  }
  return values;
}

std::string INPUTN(const CardSection& cards, TextOutput& echo) {
  if (cards.group('N').empty()) return "UNTITLED";
  // Only the first N card counts. Its letter is cut off, but a blank behind the letter stays in
  // the title.
  std::string title = cards.group('N').front().trimmed().substr(1);
  echo.line(" " + title);
  return title;
}

}  // namespace talvex
