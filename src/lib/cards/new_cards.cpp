#include "lib/cards/new_cards.h"

#include "lib/io/characters.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

/// `card` with `number` in place of what stands in the columns from `first` to before `next`.
std::string withNumber(const Card& card, int first, int next, const std::string& number) {
  const bool cramped = countOf(number) >= next - first && card.text.back() != ' ';
  std::string text = card.text.substr(0, first - 1) + number + " " + card.text.substr(next - 1);
  text.resize(LENGT(text));
  if (countOf(text) > kCardWidth) text = closedUp(text);
  if (cramped || countOf(text) > kCardWidth) stopOnProgramError("new I card cannot be written");
  return text;
}

}  // namespace

std::unique_ptr<OutputFile> NEWCD(FileTable& files) {
  return files.openReplacement({"New Crystal Data file", ".KDN"});
}

std::string OTPUTI(const Card& card, int lastCycle) {
  CardReader reader = card.from(2);
  for (auto word = reader.RDWORD(); !word.absent(); word = reader.RDWORD()) {
    const int first = reader.column();
    if (instructionValue(reader).faulty()) break;
    if (word.value == "CYC1") {
      return withNumber(card, first, reader.column(), std::to_string(lastCycle + 1LL));
    }
  }
  return card.trimmed();
}

}  // namespace talvex
