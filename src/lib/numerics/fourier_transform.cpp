#include "lib/numerics/fourier_transform.h"

#include <bit>
#include <string>
#include <utility>

#include "lib/numerics/real.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// The first two stages together: their twiddle factors are 1 and i, which need no products.
void transformInFours(std::span<Complex> values) {
  for (std::size_t i = 0; i < values.size(); i += 4) {
    const Complex evenSum = values[i] + values[i + 1];
    const Complex evenDifference = values[i] - values[i + 1];
    const Complex oddSum = values[i + 2] + values[i + 3];
    const Complex oddDifference = values[i + 2] - values[i + 3];
    const Complex turned(-oddDifference.imag(), oddDifference.real());
    values[i] = evenSum + oddSum;
    values[i + 1] = evenDifference + turned;
    values[i + 2] = evenSum - oddSum;
    values[i + 3] = evenDifference - turned;
  }
}

}  // namespace

bool FT01A::allows(int length) {
  return length >= 4 && length <= 65536 && std::has_single_bit(static_cast<unsigned>(length));
}

FT01A::FT01A(int length) {
  if (!allows(length)) stopOnProgramError("FT01A cannot transform " + std::to_string(length));
  twiddles_.resize(length / 2);
  for (int i = 0; i < length / 2; ++i) twiddles_[i] = std::polar(1.0, kTwoPi * i / length);
  bitReversed_.resize(length);
  for (int i = 1; i < length; ++i) bitReversed_[i] = bitReversed_[i / 2] / 2 + i % 2 * (length / 2);
}

void FT01A::scaled(std::span<Complex> values) const {
  // Reversing the sense of the exponent only exchanges elements m and N - m of the result.
  unscaled(values);
  std::reverse(values.begin() + 1, values.end());
  const double scale = 1.0 / countOf(values);
  for (Complex& value : values) value *= scale;
}

void FT01A::unscaled(std::span<Complex> values) const {
  const std::size_t length = bitReversed_.size();
  if (values.size() != length) stopOnProgramError("FT01A was made for another length");
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t partner = bitReversed_[i];
    if (i < partner) std::swap(values[i], values[partner]);
  }
  transformInFours(values);
  for (std::size_t half = 4; half < length; half *= 2) {
    const std::size_t stride = length / (2 * half);
    for (std::size_t offset = 0; offset < half; ++offset) {
      const Complex twiddle = twiddles_[offset * stride];
      for (std::size_t i = offset; i < length; i += 2 * half) {
        const Complex even = values[i];
        const Complex odd = times(values[i + half], twiddle);
        values[i] = even + odd;
        values[i + half] = even - odd;
      }
    }
  }
}

}  // namespace talvex
