/*
 * Makes changed copies of text and leaves the original as it was.
 */
#include "lib/io/characters.h"

namespace talvex {

std::string closedUp(std::string_view text) {
  std::string result;
  for (const char c : withoutTrailingBlanks(text)) {
    // A blank is added unless one was just added, so three blanks between words become one, and so
    // do blanks at the start.
    if (c != ' ' || !result.ends_with(' ')) result += c;
  }
  return result;
}

std::string visible(std::string_view text) {
  std::string shown(text);
  std::ranges::replace_if(shown, isControl, '?');
  return shown;
}

std::string UPONE(std::string_view text, LetterCase wanted) {
  const char first = wanted == LetterCase::kUpper ? 'A' : 'a';
  std::string result(text);
  for (char& c : result) {
    if (LETTER(c) != 0) c = static_cast<char>(first + LETTER(c) - 1);
  }
  return result;
}

}  // namespace talvex
