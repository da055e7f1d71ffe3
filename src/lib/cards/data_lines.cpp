#include "lib/cards/data_lines.h"

#include <algorithm>

#include "lib/cards/card_reader.h"
#include "lib/io/characters.h"
#include "lib/numerics/real.h"

namespace talvex {
namespace {

/// Does the line hold a letter that cannot belong to an exponent?
bool isText(std::string_view line) {
  return std::any_of(line.begin(), line.end(),
                     [](char c) { return LETTER(c) != 0 && LETTER(c) != LETTER('E'); });
}

void readNumbers(std::string_view text, int mostValues, const InputFile& file, DataLine& line) {
  CardReader reader(text, 1, countOf(text));
  for (double& index : line.indices) {
    const Item<double> number = reader.RDREAL();
    if (!number.ok()) stopAtLine(file, "expecting the three indices h, k and l");
    index = number.value;
  }
  while (countOf(line.values) < mostValues) {
    // Only blanks end the line: an exponent with no number before it, as in "150 E5 7", reads as
    // nothing, and the numbers after it would be lost.
    const bool blanksLeft = reader.onlyBlanksLeft();
    const Item<double> number = reader.RDREAL();
    if (number.absent() && blanksLeft) break;
    if (!number.ok()) stopAtLine(file, "cannot read a number after the indices");
    line.values.push_back(number.value);
  }
}

}  // namespace

std::optional<DataLine> RDDATA(InputFile& file, int mostValues, TitleLine titleLine,
                               Listing& listing) {
  DataLine line;
  while (const auto read = file.line()) {
    const std::string_view text = withoutTrailingBlanks(*read);
    if (text.empty()) continue;
    if (!isText(text.substr(0, kCardWidth))) {
      readNumbers(text, mostValues, file, line);
      return line;
    }
    // A line of text among the reflections is a fault, not a new title for the phase.
    if (line.title || titleLine == TitleLine::kForbidden) {
      stopAtLine(file, "letters on data file, where only the first line may be a title");
    }
    line.title = withoutTrailingBlanks(text.substr(0, kCardWidth));
    listing.line(" " + *line.title);
  }
  return std::nullopt;
}

}  // namespace talvex
