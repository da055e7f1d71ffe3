#include "lib/numerics/small_numerics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <string>

#include "lib/numerics/real.h"
#include "lib/numerics/run_stopped.h"

namespace talvex {
namespace {

/// How far rounding may have taken a sine or cosine beyond 1.
constexpr double kSineExcess = 0.0001;
/// How far rounding may have taken an index from a whole number.
constexpr double kWholeNumberSlack = 0.001;

/// A value beyond 1 as 0.1234E+01, in twelve columns. (The listing's fields lie in a later folder.)
std::string exponentForm(double value) {
  char text[32];
  if (!std::isfinite(value)) return std::isnan(value) ? "         NaN" : "    Infinity";
  std::snprintf(text, sizeof text, "%.3E", std::abs(value));
  const std::string plain = text;
  std::snprintf(text, sizeof text, "%3s.%c%.3sE%+03d", value < 0 ? "-0" : "0", plain[0], &plain[2],
                std::stoi(plain.substr(6)) + 1);
  return text;
}

}  // namespace

double SINCOS(double& value, std::string_view caller) {
  if (!(std::abs(value) - kSineExcess <= 1)) {
    throw RunStopped("\n Sin or Cos value" + exponentForm(value) +
                     " greater than unity - called from " + std::string(caller));
  }
  value = std::clamp(value, -1.0, 1.0);
  return std::sqrt(1 - square(value));
}

double ARCCOS(double cosine) {
  const double sine = SINCOS(cosine, "ARCCOS");
  return std::atan2(sine, cosine);
}

double RANGE(double x, double includedEnd, double excludedEnd) {
  const double low = std::min(includedEnd, excludedEnd);
  const double high = std::max(includedEnd, excludedEnd);
  if (!std::isfinite(x) || !(low < high)) return includedEnd;
  if (x > high) x = low + std::fmod(x - low, high - low);
  if (x < low) x = high - std::fmod(high - x, high - low);
  return x == excludedEnd ? includedEnd : x;
}

int FCTOR(Vec3& wholeNumbers) {
  int factor = 0;
  for (const double number : wholeNumbers) {
    factor = std::gcd(factor, truncated(std::abs(number) + kWholeNumberSlack));
  }
  if (factor == 0) return 0;
  if (!isWhole(wholeNumbers, kWholeNumberSlack)) return 1;
  wholeNumbers = wholeNumbers / factor;
  return factor;
}

bool BINDIG(int number, int bit) {
  return bit == 0 || static_cast<long long>(number) / bit % 2 != 0;
}

Parity PARITY(int number) {
  const bool even = number % 2 == 0;
  return {even, (even ? number : number - 1) / 2};
}

Fraction FRACT(double x) {
  if (x >= 0 && x < 1) return {x, 0, 0};
  const double whole = x < 0 ? std::trunc(x) - 1 : std::trunc(x);
  return {x - whole, whole, x < 0 ? -1 : 1};
}

Vec3 FRAC3(const Vec3& v) {
  Vec3 reduced;
  for (int i = 0; i < 3; ++i) {
    const double fraction = FRACT(v[i]).fraction;
    reduced[i] = fraction < 1 ? std::abs(fraction) : 0;  // never a negative zero
  }
  return reduced;
}

int truncated(double x) {
  // The lower end stops one short, so that the result can be negated.
  constexpr double kLargest = std::numeric_limits<int>::max();
  return std::isnan(x) ? 0 : static_cast<int>(std::clamp(x, -kLargest, kLargest));
}

int rounded(double x) { return truncated(std::round(x)); }

}  // namespace talvex
