/*
 * Small searches and conversions for lists of words, numbers and indices. They keep no state
 * between calls, and `LMATCH` alone changes the list it is given.
 */
#include "lib/cards/lists.h"

#include <algorithm>
#include <cstdlib>

#include "lib/io/fields.h"
#include "lib/numerics/small_numerics.h"

namespace talvex {

std::optional<int> NFIND(int number, std::span<const int> numbers) {
  const auto found = std::find(numbers.begin(), numbers.end(), number);
  if (found == numbers.end()) return std::nullopt;
  return static_cast<int>(found - numbers.begin());
}

std::optional<int> MINIM(std::span<const int> numbers) {
  std::optional<int> smallest;
  for (int i = 0; i < countOf(numbers); ++i) {
    // The strict comparison keeps the first of equals: {5, 3, 3} gives index 1. Once every slot
    // holds `kMinimUsed` the result is empty, which can end a sort.
    if (numbers[i] < kMinimUsed && (!smallest || numbers[i] < numbers[*smallest])) smallest = i;
  }
  return smallest;
}

int LMATCH(std::string_view word, std::vector<std::string>& table, int capacity) {
  if (const auto known = NCFIND(word, table)) return *known;
  // The search comes before the check of the capacity, so a full table still finds the words it
  // holds.
  if (countOf(table) >= capacity) {
    stopRun("IN LMATCH - TABLE WITH" + field::I(capacity, 5) + " ENTRIES FULL - TRYING TO ADD " +
            field::A(word, 4));
  }
  table.emplace_back(withoutTrailingBlanks(word));
  return countOf(table) - 1;
}

double PUTPAR(std::span<const double> values, int index, double fallback) {
  // A negative index also gives the fallback.
  return index >= 0 && index < countOf(values) ? values[index] : fallback;
}

std::vector<int> INTDIG(int number, Listing& listing) {
  constexpr int kMostDigits = 5;
  std::vector<int> digits;
  // The digits come with the highest first, and 0 gives one digit. `llabs` works in a wider type,
  // so the most negative `int` has a magnitude too.
  for (const char c : std::to_string(std::llabs(number))) digits.push_back(NCHINT(c));
  if (countOf(digits) > kMostDigits) {
    // The error is counted, but nothing is cut: 123456 still returns six digits.
    ERRIN2(listing, number, Action::kCount, "integer", "too large for INTDIG");
  }
  return digits;
}

std::string INTCHR(std::span<const int> digits, int width, int indent) {
  if (countOf(digits) > width) {
    stopRun("in INTCHR -" + field::I(countOf(digits), 4) + " digits into" + field::I(width, 4) +
            " chars");
  }
  std::string text;
  // Each entry must be from 0 to 9, or another character would result.
  for (const int digit : digits) text += static_cast<char>('0' + digit);
  return field::X(indent) + field::A(text, width);
}

std::array<int, 3> INDFIX(const Vec3& indices) {
  return {truncated(indices[0]), truncated(indices[1]), truncated(indices[2])};
}

Vec3 INDFLO(const std::array<int, 3>& indices) {
  return {static_cast<double>(indices[0]), static_cast<double>(indices[1]),
          static_cast<double>(indices[2])};
}

}  // namespace talvex
