#pragma once

#include <string>
#include <string_view>

/// Fixed-width fields for listings and files. A number too wide for its field gives asterisks.
namespace talvex::field {

/// A number written as 0.digits times ten to the `exponent`.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

/// A finite number rounded to `count` significant digits.
Decimal significantDigits(double value, int count);

/// An integer, right-justified.
std::string I(long long value, int width);

/// The same, but a number too wide for its field takes the room that it needs.
std::string roomyI(long long value, int width);

/// Fixed point. The zero before the point is dropped when only that makes it fit.
std::string F(double value, int width, int decimals);

/// The same, but a number too wide for its field takes the room that it needs, up to 20 columns.
std::string roomyF(double value, int width, int decimals);

/// Fixed point for a result that must not be lost: one too large for its field gives up decimals,
/// and then takes exponent form.
std::string fittedF(double value, int width, int decimals);

/// The same, but the first column is always blank, so that a number never runs into the one before
/// it and each can still be read in free format.
std::string spacedF(double value, int width, int decimals);

/// Exponent form with a leading "0.": 0.1234E+03.
std::string E(double value, int width, int digits);

/// Fixed point with `digits` significant digits and four blanks after it when the magnitude lies
/// from 0.1 up to 10^digits, exponent form otherwise.
std::string G(double value, int width, int digits);

/// Text, cut or filled with blanks on the right.
std::string A(std::string_view text, int width);

/// Text, cut or filled with blanks on the left.
std::string rightJustified(std::string_view text, int width);

/// Blanks.
std::string X(int count);

/// A number in free format: as few characters as show it to single precision.
std::string free(double value);

/// One F field for each of `values`.
template <class Values>
std::string eachF(const Values& values, int width, int decimals) {
  std::string text;
  for (const double value : values) text += F(value, width, decimals);
  return text;
}

}  // namespace talvex::field
