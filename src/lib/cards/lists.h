#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/io/characters.h"
#include "lib/io/listing.h"
#include "lib/numerics/real.h"
#include "lib/numerics/vector3.h"

namespace talvex {

/// The index of the first of `words` that equals `word`, trailing blanks apart.
template <class Words>
std::optional<int> NCFIND(std::string_view word, const Words& words) {
  for (int i = 0; i < countOf(words); ++i) {
    if (withoutTrailingBlanks(words[i]) == withoutTrailingBlanks(word)) return i;
  }
  return std::nullopt;
}

/// The index of the first of `numbers` that equals `number`.
std::optional<int> NFIND(int number, std::span<const int> numbers);

/// A value that MINIM passes over: a sort by repeated MINIM marks each slot taken with it.
inline constexpr int kMinimUsed = (1 << 30) - 1;

/// The index of the first of the smallest of `numbers` below kMinimUsed, if there are any.
std::optional<int> MINIM(std::span<const int> numbers);

/// The index of `word` in `table`, to which it is added if new. A full table stops the run.
int LMATCH(std::string_view word, std::vector<std::string>& table, int capacity);

/// One of the numbers read from a card, or `fallback` if the card held too few.
double PUTPAR(std::span<const double> values, int index, double fallback);

/// The decimal digits of the magnitude of `number`. More than five are an input error.
std::vector<int> INTDIG(int number, Listing& listing);

/// Digits as `width` characters, left-justified after `indent` blanks. Too many stop the run.
std::string INTCHR(std::span<const int> digits, int width, int indent = 0);

/// Indices truncated to whole numbers.
std::array<int, 3> INDFIX(const Vec3& indices);

/// Whole indices as reals.
Vec3 INDFLO(const std::array<int, 3>& indices);

/// Does `x` lie in one of the regions, ends included, that pairs of `bounds` mark?
template <class Bounds>
bool EXCLD(double x, const Bounds& bounds) {
  for (int i = 0; i + 1 < countOf(bounds); i += 2) {
    if (x >= bounds[i] && x <= bounds[i + 1]) return true;
  }
  return false;
}

}  // namespace talvex
