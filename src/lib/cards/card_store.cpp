#include "lib/cards/card_store.h"

#include <algorithm>

#include "lib/io/characters.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

constexpr int kMaxInstructions = 20;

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
  for (const Entry& item : items) {
    if (item.word == withoutTrailingBlanks(word)) return item.value;
  }
  return std::nullopt;
}

std::optional<Card> CARDIN(const CardStore& store, int phase, int record, Listing& listing) {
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
    for (auto token = reader.token(); token.ok(); token = reader.token()) {
      if (token.value == withoutTrailingBlanks(word)) return reader.RDREAL().value;
    }
  }
  return std::nullopt;
}

Item<double> instructionValue(CardReader& reader) {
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
      const Item<double> number = instructionValue(reader);
      if (number.faulty()) {
        ERRIN2(listing, reader.column(), Action::kCount, "cannot interpret card at point",
               "expecting a word and its number", card.text);
        break;
      }
      values.items.push_back({word.value, number.value});
    }
  }
  return values;
}

std::string INPUTN(const CardSection& cards, TextOutput& echo) {
  if (cards.group('N').empty()) return "UNTITLED";
  std::string title = cards.group('N').front().trimmed().substr(1);
  echo.line(" " + title);
  return title;
}

}  // namespace talvex
