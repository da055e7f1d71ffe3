/*
 * Holds the standard symbols of the 230 space groups by number and reads the group from a card.
 * SPGNAM accepts either a number, which it replaces by the symbol of the table, or a symbol, which
 * it only tidies. Whether a symbol given as text exists is not checked here. The search for
 * settings compares its symbols with the same table through conventionalSymbol.
 */
#include <algorithm>
#include <array>
#include <sstream>

#include "lib/cards/card_reader.h"
#include "lib/crystal/space_group_symbol.h"
#include "lib/io/characters.h"
#include "lib/numerics/real.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {
namespace {

// The place in the list is the group number less one, so entries may not be moved or left out: a
// missing one would still compile and leave an empty symbol at the end. The letters are capitals,
// and blanks separate the positions, because partsOf splits at them. Cubic groups with a centre
// have 3 for -3, which isTableSymbol allows for.
constexpr std::array<std::string_view, 230> kSymbols = {
    // 1 to 2, triclinic
    "P1", "P-1",
    // 3 to 15, monoclinic
    "P2", "P21", "C2", "PM", "PC", "CM", "CC", "P2/M", "P21/M", "C2/M", "P2/C", "P21/C", "C2/C",
    // 16 to 74, orthorhombic
    "P2 2 2", "P2 2 21", "P21 21 2", "P21 21 21", "C2 2 21", "C2 2 2", "F2 2 2", "I2 2 2",
    "I21 21 21", "PM M 2", "PM C 21", "PC C 2", "PM A 2", "PC A 21", "PN C 2", "PM N 21", "PB A 2",
    "PN A 21", "PN N 2", "CM M 2", "CM C 21", "CC C 2", "AM M 2", "AB M 2", "AM A 2", "AB A 2",
    "FM M 2", "FD D 2", "IM M 2", "IB A 2", "IM A 2", "PM M M", "PN N N", "PC C M", "PB A N",
    "PM M A", "PN N A", "PM N A", "PC C A", "PB A M", "PC C N", "PB C M", "PN N M", "PM M N",
    "PB C N", "PB C A", "PN M A", "CM C M", "CM C A", "CM M M", "CC C M", "CM M A", "CC C A",
    "FM M M", "FD D D", "IM M M", "IB A M", "IB C A", "IM M A",
    // 75 to 142, tetragonal
    "P4", "P41", "P42", "P43", "I4", "I41", "P-4", "I-4", "P4/M", "P42/M", "P4/N", "P42/N", "I4/M",
    "I41/A", "P4 2 2", "P4 21 2", "P41 2 2", "P41 21 2", "P42 2 2", "P42 21 2", "P43 2 2",
    "P43 21 2", "I4 2 2", "I41 2 2", "P4 M M", "P4 B M", "P42 C M", "P42 N M", "P4 C C", "P4 N C",
    "P42 M C", "P42 B C", "I4 M M", "I4 C M", "I41 M D", "I41 C D", "P-4 2 M", "P-4 2 C",
    "P-4 21 M", "P-4 21 C", "P-4 M 2", "P-4 C 2", "P-4 B 2", "P-4 N 2", "I-4 M 2", "I-4 C 2",
    "I-4 2 M", "I-4 2 D", "P4/M M M", "P4/M C C", "P4/N B M", "P4/N N C", "P4/M B M", "P4/M N C",
    "P4/N M M", "P4/N C C", "P42/M M C", "P42/M C M", "P42/N B C", "P42/N N M", "P42/M B C",
    "P42/M N M", "P42/N M C", "P42/N C M", "I4/M M M", "I4/M C M", "I41/A M D", "I41/A C D",
    // 143 to 167, trigonal
    "P3", "P31", "P32", "R3", "P-3", "R-3", "P3 1 2", "P3 2 1", "P31 1 2", "P31 2 1", "P32 1 2",
    "P32 2 1", "R3 2", "P3 M 1", "P3 1 M", "P3 C 1", "P3 1 C", "R3 M", "R3 C", "P-3 1 M", "P-3 1 C",
    "P-3 M 1", "P-3 C 1", "R-3 M", "R-3 C",
    // 168 to 194, hexagonal
    "P6", "P61", "P65", "P62", "P64", "P63", "P-6", "P6/M", "P63/M", "P6 2 2", "P61 2 2", "P65 2 2",
    "P62 2 2", "P64 2 2", "P63 2 2", "P6 M M", "P6 C C", "P63 C M", "P63 M C", "P-6 M 2", "P-6 C 2",
    "P-6 2 M", "P-6 2 C", "P6/M M M", "P6/M C C", "P63/M C M", "P63/M M C",
    // 195 to 230, cubic
    "P2 3", "F2 3", "I2 3", "P21 3", "I21 3", "PM 3", "PN 3", "FM 3", "FD 3", "IM 3", "PA 3",
    "IA 3", "P4 3 2", "P42 3 2", "F4 3 2", "F41 3 2", "I4 3 2", "P43 3 2", "P41 3 2", "I41 3 2",
    "P-4 3 M", "F-4 3 M", "I-4 3 M", "P-4 3 N", "F-4 3 C", "I-4 3 D", "PM 3 M", "PN 3 N", "PM 3 N",
    "PN 3 M", "FM 3 M", "FM 3 C", "FD 3 M", "FD 3 C", "IM 3 M", "IA 3 D"};

}  // namespace

// The number must be from 1 to 230; it is not tested here.
std::string_view conventionalSymbol(int number) { return kSymbols[number - 1]; }

std::string SPGNAM(const Card& card, int column, Listing& listing) {
  CardReader reader = card.from(column);
  const Item<double> number = reader.RDREAL();
  // Zero, a negative number, a fraction below 1 or text that gives no number is handled as a
  // symbol further down.
  if (const int n = truncated(number.value); number.ok() && n > 0) {
    if (n > countOf(kSymbols)) {
      ERRIN2(listing, n, Action::kStop, "space group number", "is not from 1 to 230", card.text);
    }
    // 14.5 or 1 4 would be read as 14 or as 1, which the writer cannot have meant.
    const Item<std::string> more = reader.token();
    // 14.5 differs from its whole part 14, and 1 4 leaves the token 4 behind. 14.0 passes.
    if (n != number.value || more.ok()) {
      // Columns count from 1. The start is held to the length of the card because substr throws
      // when it lies beyond the end.
      std::string given = card.text.substr(std::min<std::size_t>(column - 1, card.text.size()));
      given.erase(0, given.find_first_not_of(' '));
      ERRMES(listing, Message::kError, Action::kStop,
             "S GRUP " + std::string(withoutTrailingBlanks(given)) +
                 ": give one whole number of a group from 1 to 230, or its symbol, and nothing"
                 " after it");
    }
    // Number 14 gives entry 13, P21/C.
    return std::string(kSymbols[n - 1]);
  }
  // The parts may stand in any columns, so the whole card is read.
  std::istringstream parts(card.text.substr(std::min<std::size_t>(column - 1, card.text.size())));
  std::string symbol;
  // Any run of blanks between parts becomes one, and none is left at the ends. A card with nothing
  // from this column on gives an empty symbol. The case of the letters is kept; settingOf converts
  // it.
  for (std::string part; parts >> part;) symbol += (symbol.empty() ? "" : " ") + part;
  return symbol;
}

}  // namespace talvex
