/*
 * Turns numbers and text into fixed-width strings that callers join into lines. Fixed point and
 * exponent form first produce the digits of the magnitude, then hand them with the sign to
 * `fitted`, which pads them or answers with asterisks. `roomyF`, `fittedF` and `G` recognise a
 * number that did not fit by an asterisk in the first column. Nothing is kept between calls:
 * digits are built in a local buffer, and a view into it is good only while that buffer lives.
 */
#include "lib/io/fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace talvex::field {
namespace {

constexpr int kMostDecimals = 40;

/// Room for the largest double with all its decimals.
using Buffer = std::array<char, 360>;

std::string stars(int width) { return std::string(std::max(width, 0), '*'); }

/// Right-justifies a number, which gives up the zero before its point if it has to.
std::string fitted(bool negative, std::string_view magnitude, int width) {
  // A minus takes one column from the digits: -0.25 in a width of 4 has room for 3 and becomes
  // -.25.
  const int room = width - (negative ? 1 : 0);
  if (static_cast<int>(magnitude.size()) > room && magnitude.size() > 2 &&
      magnitude.starts_with("0.")) {
    magnitude.remove_prefix(1);
  }
  const int length = static_cast<int>(magnitude.size());
  if (length > room) return stars(width);
  std::string text(width, ' ');
  magnitude.copy(&text[width - length], length);
  if (negative) text[width - length - 1] = '-';
  return text;
}

std::string notFinite(double value, int width) {
  return std::isnan(value) ? fitted(false, "NaN", width) : fitted(value < 0, "Inf", width);
}

/// Writes `units` of the last decimal place as a number with its point, at the end of `buffer`.
std::string_view withPoint(std::uint64_t units, int decimals, Buffer& buffer) {
  // The digits come out last first, so they are written backwards from the end: 1234 units with 2
  // decimals give 12.34.
  char* const end = buffer.data() + buffer.size();
  char* first = end;
  const auto shedDigit = [&] {
    *--first = static_cast<char>('0' + units % 10);
    units /= 10;
  };
  for (int i = 0; i < decimals; ++i) shedDigit();
  *--first = '.';
  // Runs at least once, so that a number below one keeps a zero before its point: 5 units with 2
  // decimals give 0.05.
  do {
    shedDigit();
  } while (units != 0);
  return {first, end};
}

/// The digits of a fixed-point number, correctly rounded.
std::string_view fixedDigits(double magnitude, int decimals, Buffer& buffer) {
  // Profile files hold thousands of numbers. Nearly all are small and far enough from a tie to be
  // rounded as integers, at a fraction of the cost of the exact conversion.
  static constexpr std::array kPowers{1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  // Below 1e11 the product fits easily in 64 bits, and neighbouring doubles are about 1.5e-5
  // apart, finer than the margin around a tie that is tested below.
  if (decimals < static_cast<int>(kPowers.size()) && magnitude * kPowers[decimals] < 1e11) {
    const double scaled = magnitude * kPowers[decimals];
    const auto whole = static_cast<std::int64_t>(scaled);
    const double rest = scaled - static_cast<double>(whole);
    // The multiplication rounds too, so a remainder this near one half cannot settle the
    // direction. 2.675 with 2 decimals scales to about 267.5 and goes on to the exact conversion,
    // which finds the stored double just below the tie and gives 2.67.
    if (std::abs(rest - 0.5) > 1e-4) {
      return withPoint(whole + (rest > 0.5 ? 1 : 0), decimals, buffer);
    }
  }
  // One character is held back for the point, which `to_chars` leaves out when there are no
  // decimals.
  char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, magnitude,
                            std::chars_format::fixed, decimals)
                  .ptr;
  if (decimals == 0) *end++ = '.';
  return {buffer.data(), end};
}

std::string exponentForm(const Decimal& number, int width) {
  const int power = std::abs(number.exponent);
  std::string text = "0." + number.digits;
  if (power < 100) text += 'E';  // a third digit takes the place of the letter
  text += number.exponent < 0 ? '-' : '+';
  if (power < 10) text += '0';
  text += std::to_string(power);
  return fitted(number.negative, text, width);
}

}  // namespace

// Moving the point in front of all the digits adds one to the power: 1234.0 with 4 digits is
// converted as 1.234e+03 and becomes "1234" with exponent 4. Zero keeps exponent 0.
Decimal significantDigits(double value, int count) {
  Buffer buffer;
  char* const end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(value),
                    std::chars_format::scientific, std::clamp(count, 1, kMostDecimals) - 1)
          .ptr;
  char* const letter = std::find(buffer.data(), end, 'e');
  int power = 0;
  // `from_chars` does not accept a plus sign, so reading starts behind the sign, which is applied
  // separately.
  std::from_chars(letter + 2, end, power);
  if (letter[1] == '-') power = -power;
  return {value < 0, std::string(buffer.data(), std::remove(buffer.data(), letter, '.')),
          value == 0 ? 0 : power + 1};
}

std::string I(long long value, int width) {
  std::array<char, 24> buffer;
  char* const end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  // A minus is already among the characters, so `fitted` is told of none.
  return fitted(false, {buffer.data(), end}, width);
}

std::string roomyI(long long value, int width) {
  return I(value, std::max(width, static_cast<int>(std::to_string(value).size())));
}

std::string F(double value, int width, int decimals) {
  if (!std::isfinite(value)) return notFinite(value, width);
  Buffer buffer;
  const std::string_view digits =
      fixedDigits(std::abs(value), std::clamp(decimals, 0, kMostDecimals), buffer);
  // A negative number that rounds to zero loses its sign: -0.004 with 2 decimals gives 0.00.
  const bool negative =
      value < 0 && std::any_of(digits.begin(), digits.end(), [](char c) { return c > '0'; });
  return fitted(negative, digits, width);
}

std::string roomyF(double value, int width, int decimals) {
  constexpr int kWidest = 20;
  std::string text = F(value, width, decimals);
  while (text.front() == '*' && width < kWidest) text = F(value, ++width, decimals);
  return text;
}

std::string fittedF(double value, int width, int decimals) {
  // 12345.678 in 8 columns fails with 4 decimals and with 3, and fits with 2 as 12345.68.
  for (; decimals >= 0; --decimals) {
    std::string text = F(value, width, decimals);
    if (text.front() != '*') return text;
  }
  constexpr int kSignPointAndExponent = 6;
  return E(value, width, width - kSignPointAndExponent);
}

std::string spacedF(double value, int width, int decimals) {
  return " " + fittedF(value, width - 1, decimals);
}

std::string E(double value, int width, int digits) {
  if (!std::isfinite(value)) return notFinite(value, width);
  return exponentForm(significantDigits(value, digits), width);
}

std::string G(double value, int width, int digits) {
  constexpr int kExponentWidth = 4;
  if (!std::isfinite(value)) return notFinite(value, width);
  const Decimal number = significantDigits(value, digits);
  // The choice rests on the rounded number: 0.099999 with 4 digits rounds to 0.1000, has exponent
  // 0 and stays in fixed point.
  if (number.exponent < 0 || number.exponent > digits) return exponentForm(number, width);
  // 12.34 with 4 digits has exponent 2 and so gets 2 decimals. The zero before the point counts as
  // a digit only when the value is zero.
  const int decimals = digits - (value == 0 ? 1 : number.exponent);
  std::string text = F(value, width - kExponentWidth, decimals);
  if (text.empty() || text[0] == '*') return stars(width);
  text.append(kExponentWidth, ' ');
  return text;
}

std::string A(std::string_view text, int width) {
  std::string result = X(width);
  text.copy(result.data(), result.size());
  return result;
}

std::string rightJustified(std::string_view text, int width) {
  // A text that is too long keeps its first characters and loses its end.
  text = text.substr(0, std::max(width, 0));
  return X(width - static_cast<int>(text.size())).append(text);
}

std::string X(int count) { return std::string(std::max(count, 0), ' '); }

std::string free(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  std::array<char, 32> buffer;
  char* const first = buffer.data();
  char* const last = first + buffer.size();
  // Within the range of `float`, the shortest text that reads back as the same `float` is used,
  // and adding zero turns a negative zero into a plain one. Larger values would not survive the
  // cast, so they are written from the double with 8 significant digits.
  char* const end = std::abs(value) <= std::numeric_limits<float>::max()
                        ? std::to_chars(first, last, static_cast<float>(value) + 0.0F).ptr
                        : std::to_chars(first, last, value, std::chars_format::general, 8).ptr;
  std::replace(first, end, 'e', 'E');
  return {first, end};
}

}  // namespace talvex::field
