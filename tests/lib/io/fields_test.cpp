/*
 * Checks the fixed-width number and text fields against exact strings, and the rounding of F
 * against the C library.
 */
#include "lib/io/fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>

namespace talvex::field {
namespace {

TEST(Fields, HaveTheirLayouts) {
  // Rounding comes before the choice of form: 99.996 becomes 100.00, too wide for 5, and 0.099996
  // becomes 0.1000 and stays in fixed form in G, with four blanks in place of an exponent. fittedF
  // gives up decimals to fit, and spacedF also keeps a leading blank.
  const std::pair<std::string, std::string> cases[] = {
      {I(-42, 5), "  -42"},
      {I(100000, 5), "*****"},
      {F(3.14159, 8, 3), "   3.142"},
      {F(-0.5, 5, 2), "-0.50"},
      {F(-0.5, 4, 2), "-.50"},
      {F(-0.0001, 6, 2), "  0.00"},
      {F(99.996, 5, 2), "*****"},
      {F(12.4, 5, 0), "  12."},
      {F(1e300, 6, 1), "******"},
      {F(std::nan(""), 5, 1), "  NaN"},
      {E(1234.5, 10, 3), " 0.123E+04"},
      {E(-9.996e-5, 10, 3), "-0.100E-03"},
      {E(0, 10, 3), " 0.000E+00"},
      {E(1e120, 10, 3), " 0.100+121"},
      {G(0, 12, 4), "   0.000    "},
      {G(0.099996, 12, 4), "  0.1000    "},
      {G(0.0999, 12, 4), "  0.9990E-01"},
      {G(-12.345678, 12, 5), " -12.346    "},
      {G(9999.4, 12, 4), "   9999.    "},
      {G(9999.6, 12, 4), "  0.1000E+05"},
      {fittedF(150.8348, 8, 4) + fittedF(-1234.5678, 8, 4), "150.8348-1234.57"},
      {spacedF(4.4488, 8, 4) + spacedF(150.8348, 8, 4), "  4.4488 150.835"},
      {A("SCALE", 4) + A("B", 3), "SCALB  "},
      {rightJustified("B", 3), "  B"},
      {free(0.1F) + " " + free(-2.5e-12), "0.1 -2.5E-12"},
  };
  for (const auto& [made, expected] : cases) EXPECT_EQ(made, expected);
}

TEST(Fields, FixedPointRoundsAsTheCLibraryDoes) {
  // The fixed seed repeats the same values in each run. They stay below 100000000, so 24 places
  // suffice for 9 decimals and stars never occur.
  std::mt19937 random(1);
  for (int i = 0; i < 20000; ++i) {
    // Many of these lie on a tie, or within rounding of one.
    const double value = static_cast<double>(random() % 20000000 * 5) / std::pow(10, random() % 9);
    const int decimals = static_cast<int>(random() % 10);
    std::array<char, 40> expected{};
    // The # flag keeps the point when there are no decimals, as F does in "12.".
    std::snprintf(expected.data(), expected.size(), "%#24.*f", decimals, value);
    ASSERT_EQ(F(value, 24, decimals), expected.data());
  }
}

}  // namespace
}  // namespace talvex::field
