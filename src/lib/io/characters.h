#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace talvex {

/// 1 to 26 for A to Z in either case, 0 for anything else.
constexpr int LETTER(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  return 0;
}

/// How far a character stands after '0': the value of a digit.
constexpr int NCHINT(char c) { return c - '0'; }

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// A character that a screen does not show as it stands: NUL to US, and DEL.
constexpr bool isControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < ' ' || code == 127;
}

/// `text` with "?" for each control character, to be shown in a message.
std::string visible(std::string_view text);

/// The value of a digit, -1 for anything else.
constexpr int NDIGIT(char c) { return isDigit(c) ? NCHINT(c) : -1; }

/// The number, 1 to 21, by which the card readers report a symbol; 0 for anything else.
constexpr int NSYMBL(char c) {
  constexpr std::string_view kSymbols = ".,:;!?'\"$/()|-+=*#&><";
  const auto place = kSymbols.find(c);
  return place == std::string_view::npos ? 0 : static_cast<int>(place) + 1;
}

/// The column of the last character that is not blank, 0 if there is none.
constexpr int LENGT(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? 0 : static_cast<int>(last) + 1;
}

/// The same among the first `count` characters.
constexpr int LENG(std::string_view text, int count) {
  return LENGT(text.substr(0, std::max(count, 0)));
}

constexpr std::string_view withoutTrailingBlanks(std::string_view text) {
  return text.substr(0, LENGT(text));
}

constexpr std::string_view withoutOuterBlanks(std::string_view text) {
  text = withoutTrailingBlanks(text);
  return text.empty() ? text : text.substr(text.find_first_not_of(' '));
}

/// `text` with single blanks between its words, and none at the end.
std::string closedUp(std::string_view text);

enum class LetterCase { kUpper, kLower, kFileName = kLower };

/// `text` with all its letters in one case.
std::string UPONE(std::string_view text, LetterCase wanted);

/// `text` in upper case.
inline std::string UPPER(std::string_view text) { return UPONE(text, LetterCase::kUpper); }

/// Are two texts the same, but for the case of their letters?
inline bool SAID(std::string_view a, std::string_view b) { return UPPER(a) == UPPER(b); }

/// Does `answer` begin with `start`, in either case?
inline bool SAYS(std::string_view answer, std::string_view start) {
  return SAID(answer.substr(0, start.size()), start);
}

}  // namespace talvex
