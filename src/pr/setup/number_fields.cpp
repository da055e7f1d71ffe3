#include "pr/setup/number_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "lib/cards/card_reader.h"
#include "lib/numerics/real.h"

namespace talvex {

std::string_view takeField(std::string_view& line) {
  std::size_t place = 0;
  const auto skipBlanks = [&] {
    while (place < line.size() && line[place] == ' ') ++place;
  };
  skipBlanks();
  const std::size_t first = place;
  while (place < line.size() && line[place] != ' ' && line[place] != ',') ++place;
  const std::string_view field = line.substr(first, place - first);
  skipBlanks();
  if (place < line.size() && line[place] == ',') ++place;
  line.remove_prefix(place);
  return field;
}

namespace {

/// A number of the usual form, at most 15 digits with or without decimals, without asking the
/// library: an observation file holds thousands. The digits make an integer that a double holds
/// exactly, and so does the power of ten that divides it, so the one division rounds just as a
/// full reading of the decimal would. Anything else is left to the library.
std::optional<double> plainDecimal(std::string_view field) {
  constexpr int kMaxDigits = 15;
  static constexpr std::array<double, kMaxDigits + 1> kPowersOfTen = [] {
    std::array<double, kMaxDigits + 1> powers{1};
    for (int i = 1; i <= kMaxDigits; ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  const bool negative = field.starts_with('-');
  if (negative) field.remove_prefix(1);
  std::int64_t digits = 0;
  int count = 0;
  int decimals = -1;  // until the point
  for (const char c : field) {
    if (c >= '0' && c <= '9') {
      if (++count > kMaxDigits) return std::nullopt;
      digits = 10 * digits + (c - '0');
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0 && count > 0) {
      decimals = 0;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0 || decimals == 0) return std::nullopt;
  const double value = static_cast<double>(digits) / kPowersOfTen[std::max(decimals, 0)];
  return negative ? -value : value;
}

}  // namespace

std::optional<double> numberIn(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  if (const std::optional<double> plain = plainDecimal(field)) return plain;
  double value = 0;
  const char* const end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, value);
  if (stop == end && error == std::errc()) return value;

  // What remains is a fraction, a number beyond the range of a double, or no number.
  if (field.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
  CardReader reader(field, 1, countOf(field));
  const Item<double> number = reader.RDREAL();
  if (field.find_first_of(" ,") != std::string_view::npos) return std::nullopt;
  if (number.code == kNumberTooLarge) return std::numeric_limits<double>::infinity();
  if (!number.ok()) return std::nullopt;
  return number.value;
}

}  // namespace talvex
