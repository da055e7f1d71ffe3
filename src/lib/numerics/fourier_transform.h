#pragma once

#include <span>
#include <utility>
#include <vector>

#include "lib/numerics/matrix.h"

namespace talvex {

/// Radix-2 fast Fourier transforms of one length. Make it once and use it many times.
class FT01A {
 public:
  /// True for the powers of two from 4 to 65536.
  static bool allows(int length);

  explicit FT01A(int length);

  /// X(m) = (1/N) sum of x(j) exp(-2 pi i j m / N), in place.
  void scaled(std::span<Complex> values) const;

  /// X(m) = sum of x(j) exp(+2 pi i j m / N), in place.
  void unscaled(std::span<Complex> values) const;

 private:
  int length_;
  std::vector<Complex> twiddles_;
  std::vector<std::pair<int, int>> exchanges_;  ///< that put the elements in bit-reversed order
};

}  // namespace talvex
