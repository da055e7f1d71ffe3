#include "lib/cards/new_cards.h"

#include "lib/io/characters.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

/// `card` with `number` in place of what stands in the columns from `first` to before `next`, the
/// rest closed up if it would pass column 80.
std::optional<std::string> withNumber(const Card& card, int first, int next,
                                      const std::string& number, Listing& listing) {
  // Columns count from 1 and positions in the text from 0, hence the two subtractions. The blank
  // keeps the number apart from the word that follows.
  std::string text = card.text.substr(0, first - 1) + number + " " + card.text.substr(next - 1);
  text.resize(LENGT(text));
  if (countOf(text) > kCardWidth) text = closedUp(text);
  if (countOf(text) <= kCardWidth) return text;
  const int excess = countOf(text) - kCardWidth;
  ERRCH2(listing, number, Action::kCount, "new I card with CYC1",
         "needs " + std::to_string(countOf(text)) + " columns: shorten the I card by " +
             std::to_string(excess) + (excess == 1 ? " column" : " columns"),
         card.text);
  return std::nullopt;
}

}  // namespace

std::unique_ptr<OutputFile> NEWCD(FileTable& files) {
  return files.openReplacement({.description = "New Crystal Data file",
                                .extension = ".KDN",
                                .renewal = kCrystalDataRenewal});
}

std::optional<std::string> OTPUTI(const Card& card, int lastCycle, Listing& listing) {
  CardReader reader = card.from(2);
  for (auto word = reader.RDWORD(); !word.absent(); word = reader.RDWORD()) {
    const int first = reader.column();
    // The value is read before the word is compared, since this moves the reader to the column
    // where the old number ends. A faulty value ends the walk, and the card is copied unchanged.
    if (instructionValue(reader).faulty()) break;
    if (word.value == "CYC1") {
      // `1LL` keeps the sum from overflowing when `lastCycle` is the largest `int`.
      return withNumber(card, first, reader.column(), std::to_string(lastCycle + 1LL), listing);
    }
  }
  return card.trimmed();
}

}  // namespace talvex
