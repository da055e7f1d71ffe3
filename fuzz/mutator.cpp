/*
 * Makes one random change to a text of cards, held as a vector of lines that the constructor
 * splits and text() joins again. mutate picks a line and a kind of change by weight, while
 * borrowFrom may bring a word, a card or a run of lines from a second text. The helpers for words
 * split a line at its blanks, change the pieces and join them again. The choices are drawn from
 * random_, but changeBytes leaves its change to libFuzzer.
 */
#include "mutator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t room);

namespace talvex {
namespace {

using Pieces = std::vector<std::string>;

/// Ends of ranges, of fields and of the types that hold numbers.
constexpr std::array kExtremes = {
    "0",    "0",     "0.0",   "1",     "2",      "3",          "4",        "5",      "6",
    "8",    "12",    "24",    "0.5",   "1/3",    "0.9999",     "90",       "120",    "179.99",
    "180",  "360",   "999",   "9999",  "99999",  "2147483647", "1E4",      "1E6",    "1E9",
    "1E12", "1E19",  "1E25",  "1E30",  "3.4E38", "1E39",       "0.01",     "0.0001", "1E-6",
    "1E-9", "1E-19", "1E-30", "1E-38", "1E-45",  "0.12345678", "1234567.8"};
constexpr std::array kFactors = {0.01, 0.1, 0.5, 0.9, 0.99, 1.01, 1.1, 2.0, 10.0, 100.0};

// A separator at the end adds no empty piece, and an empty text gives one empty piece, so the
// result is never empty and below is not asked to divide by 0.
Pieces split(const std::string& text, char separator) {
  Pieces pieces;
  std::istringstream stream(text);
  for (std::string piece; std::getline(stream, piece, separator);) pieces.push_back(piece);
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

std::string joined(const Pieces& pieces, char separator) {
  std::string text;
  for (const std::string& piece : pieces) text += piece + separator;
  if (!text.empty()) text.pop_back();
  return text;
}

// Looks past signs and points, so "-.5", "--5" and "1/3" count as numbers.
bool isNumber(const std::string& word) {
  const std::size_t first = word.find_first_not_of("+-.");
  return first != std::string::npos && word[first] >= '0' && word[first] <= '9';
}

bool isWord(const std::string& word) { return !word.empty() && !isNumber(word); }

bool isCard(const std::string& line) { return line[0] >= 'A' && line[0] <= 'Z'; }

/// libFuzzer's own changes, which also bring in the dictionary.
void changeBytes(std::string& line) {
  std::vector<std::uint8_t> bytes(line.begin(), line.end());
  // The 40 spare bytes let the line grow; the second resize cuts the buffer to the size that
  // LLVMFuzzerMutate returns.
  bytes.resize(line.size() + 40);
  bytes.resize(LLVMFuzzerMutate(bytes.data(), line.size(), bytes.size()));
  line.assign(bytes.begin(), bytes.end());
}

}  // namespace

Mutator::Mutator(const std::string& input, unsigned seed)
    : lines_(split(input, '\n')), random_(seed) {}

std::string Mutator::text() const { return joined(lines_, '\n') + '\n'; }

template <class Test>
Pieces::iterator Mutator::any(Pieces& pieces, Test wanted, int tries) {
  // The last piece drawn is returned even if it is not wanted, so a caller that depends on the
  // test must repeat it.
  auto piece = pieces.begin() + below(pieces.size());
  while (--tries > 0 && !wanted(*piece)) piece = pieces.begin() + below(pieces.size());
  return piece;
}

/// Cards are favoured, since the lines of data outnumber them and are all alike.
Pieces::iterator Mutator::anyLine(Pieces& lines) { return any(lines, isCard, 3); }

void Mutator::mutate() {
  const auto line = anyLine(lines_);
  const int choice = below(20);
  // Of 20 equal chances, 12 change a number, 2 take a word, 1 drops one, 2 change bytes, 1 places
  // a copy of the line and 2 erase it.
  if (choice < 12) return changeNumber(*line);
  if (choice < 14) return takeWord(*line, *anyLine(lines_));
  if (choice < 15) return dropWord(*line);
  if (choice < 17) return changeBytes(*line);
  if (choice < 18) return place(std::string(*line));
  lines_.erase(line);
}

void Mutator::borrowFrom(const std::string& input) {
  if (below(2) == 0) return mutate();  // or inputs would gain cards faster than they lose them
  Pieces other = split(input, '\n');
  const auto first = anyLine(other);
  const int choice = below(8);
  if (choice < 2) return takeWord(*anyLine(lines_), *first);
  if (choice < 7) return place(*first);
  // below(n) gives 0 to n - 1, so with 5 lines left from `first`, 1 to 5 are copied, and never
  // more than 30.
  lines_.insert(anyLine(lines_), first, first + 1 + below(std::min(other.end() - first, 30L)));
}

void Mutator::changeNumber(std::string& line) {
  Pieces words = split(line, ' ');
  std::string& number = *any(words, isNumber);
  if (!isNumber(number)) return;
  // One change in three scales the number. strtod stops at a slash, so "1/3" is scaled as 1.
  if (below(3) == 0) {
    std::ostringstream scaled;
    scaled << std::strtod(number.c_str(), nullptr) * kFactors[below(kFactors.size())];
    number = scaled.str();
  } else {
    number = kExtremes[below(kExtremes.size())];
  }
  if (below(5) == 0) number.insert(0, "-");
  line = joined(words, ' ');
}

void Mutator::takeWord(std::string& line, const std::string& donor) {
  Pieces offered = split(donor, ' ');
  Pieces words = split(line, ' ');
  const auto at = any(words, isWord);
  const std::string word = *any(offered, isWord);
  // The first word, on a card its letter, is never replaced; the new word goes in behind it.
  if (at == words.begin() || below(2) == 0) {
    words.insert(at + 1, word);
  } else {
    *at = word;
  }
  line = joined(words, ' ');
}

void Mutator::dropWord(std::string& line) {
  Pieces words = split(line, ' ');
  words.erase(words.begin() + below(words.size()));
  line = joined(words, ' ');
}

/// Puts a card after or in place of one with its word, or else among those with its letter.
void Mutator::place(const std::string& card) {
  const auto startsAlike = [&card](std::size_t length) {
    return [&card, length](const std::string& line) {
      return line.compare(0, length, card, 0, length) == 0;
    };
  };
  constexpr int kTries = 200;
  // Six characters take in the letter, a blank and a word of four, as in "L ZERO".
  auto at = any(lines_, startsAlike(6), kTries);
  if (startsAlike(6)(*at) && below(4) != 0) {
    *at = card;
    return;
  }
  // If this search fails too, the card goes in after the last line drawn.
  if (!startsAlike(6)(*at)) at = any(lines_, startsAlike(1), kTries);
  lines_.insert(at + 1, card);
}

}  // namespace talvex
