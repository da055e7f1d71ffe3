#include "lib/numerics/fourier_transform.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "lib/numerics/real.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// A complex number as its real and imaginary parts, for arithmetic on both at once.
using Pair [[gnu::vector_size(2 * sizeof(double))]] = double;
static_assert(sizeof(Pair) == sizeof(Complex));

Pair pairOf(const Complex& z) {
  Pair pair;
  std::memcpy(&pair, &z, sizeof pair);
  return pair;
}

/// Joins four transforms into one, at the elements `quarter` apart from `at`. `b`, `c` and `d` are
/// the last three of those elements, already turned by their twiddle factors. The sums are taken
/// part for part as pairs, or the compiler takes the parts one at a time.
void butterfly(Complex* at, std::size_t quarter, const Complex& b, const Complex& c,
               const Complex& d) {
  const Pair first = pairOf(at[0]);
  const Pair evenSum = first + pairOf(b);
  const Pair evenDifference = first - pairOf(b);
  const Pair oddSum = pairOf(c) + pairOf(d);
  // i (c - d), each part subtracted in the sense that gives the sign of a zero as it always had.
  const Pair dLessC = pairOf(d) - pairOf(c);
  const Pair cLessD = pairOf(c) - pairOf(d);
  const Pair turned{dLessC[1], cLessD[0]};
  const Pair results[4] = {evenSum + oddSum, evenDifference + turned, evenSum - oddSum,
                           evenDifference - turned};
  for (int k = 0; k < 4; ++k)
    std::memcpy(static_cast<void*>(&at[k * quarter]), &results[k], sizeof(Pair));
}

}  // namespace

bool FT01A::allows(int length) {
  return length >= 4 && length <= 65536 && std::has_single_bit(static_cast<unsigned>(length));
}

FT01A::FT01A(int length) : length_(length) {
  if (!allows(length)) stopOnProgramError("FT01A cannot transform " + std::to_string(length));
  for (int i = 0; i < 3 * length / 4; ++i)
    twiddles_.push_back(std::polar(1.0, kTwoPi * i / length));
  std::vector<int> bitReversed(length);
  for (int i = 1; i < length; ++i) {
    bitReversed[i] = bitReversed[i / 2] / 2 + i % 2 * (length / 2);
    if (i < bitReversed[i]) exchanges_.emplace_back(i, bitReversed[i]);
  }
}

void FT01A::scaled(std::span<Complex> values) const {
  // Reversing the sense of the exponent only exchanges elements m and N - m of the result.
  unscaled(values);
  std::reverse(values.begin() + 1, values.end());
  const double scale = 1.0 / countOf(values);
  for (Complex& value : values) value *= scale;
}

void FT01A::unscaled(std::span<Complex> values) const {
  const std::size_t length = length_;
  if (values.size() != length) stopOnProgramError("FT01A was made for another length");
  for (const auto& [i, j] : exchanges_) std::swap(values[i], values[j]);

  // The stages go two at a time, after a single one if their number is odd.
  std::size_t quarter = 1;
  if (std::countr_zero(length) % 2 == 1) {
    for (std::size_t i = 0; i < length; i += 2) {
      const Complex difference = values[i] - values[i + 1];
      values[i] += values[i + 1];
      values[i + 1] = difference;
    }
    quarter = 2;
  }
  for (; quarter < length; quarter *= 4) {
    const std::size_t stride = length / (4 * quarter);
    for (std::size_t start = 0; start < length; start += 4 * quarter) {
      Complex* at = &values[start];
      butterfly(at, quarter, at[quarter], at[2 * quarter], at[3 * quarter]);
      for (std::size_t turn = stride; turn < length / 4; turn += stride) {
        ++at;
        butterfly(at, quarter, times(at[quarter], twiddles_[2 * turn]),
                  times(at[2 * quarter], twiddles_[turn]),
                  times(at[3 * quarter], twiddles_[3 * turn]));
      }
    }
  }
}

}  // namespace talvex
