/*
 * Pins down the edge cases of small numeric helpers: arguments slightly out of range, interval
 * ends, negative numbers, ties, infinities and NaN. Several helpers change their argument in place
 * as well as returning a result, so the tests check both. The fast exponential is compared with
 * the standard library over a long range.
 */
#include "lib/numerics/small_numerics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "lib/numerics/sorting.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

TEST(SINCOS, ForgivesRoundingButNoMore) {
  // An excess of 0.00005 is forgiven and the argument itself is set to 1, while 0.0002 stops the
  // run, although four printed digits show it as 1.
  double sine = 1.00005;
  EXPECT_EQ(SINCOS(sine, "RECELL"), 0);
  EXPECT_EQ(sine, 1);
  EXPECT_DOUBLE_EQ(ARCCOS(-1.00005), kPi);
  EXPECT_DOUBLE_EQ(ARCCOS(-0.5), 2 * kPi / 3);
  EXPECT_EQ(stopMessage([] { ARCCOS(1.0002); }),
            "\n Sin or Cos value  0.1000E+01 greater than unity - called from ARCCOS");
  EXPECT_THAT(stopMessage([] { ARCCOS(-99999); }), testing::HasSubstr("value -0.1000E+06 "));
  EXPECT_THAT(stopMessage([] { ARCCOS(NAN); }), testing::HasSubstr("NaN"));
}

TEST(RANGE, EndsInsideTheIntervalForAnyArgument) {
  // Each row holds the argument, the end that belongs to the interval, the end that does not, and
  // the result. So 360 becomes 0, but with 180 given first, -180 becomes 180. Adding 360 to -1e-30
  // rounds to 360, the excluded end, hence 0. Infinity, NaN and an empty interval give the
  // included end.
  const double cases[][4] = {
      {370, 0, 360, 10},      {360, 0, 360, 0},      {-10, 0, 360, 350},   {-720, 0, 360, 0},
      {-180, 180, -180, 180}, {540, 180, -180, 180}, {0x1p900, 0, 256, 0}, {INFINITY, 0, 360, 0},
      {NAN, 0, 360, 0},       {-1e-30, 0, 360, 0},   {5, 1, 1, 1}};
  for (const auto& each : cases) EXPECT_EQ(RANGE(each[0], each[1], each[2]), each[3]) << each[0];
}

TEST(FCTOR, RemovesTheLargestCommonFactor) {
  const struct {
    Vec3 given;
    int factor;
    Vec3 reduced;
  } cases[] = {{{2, -4, 6}, 2, {1, -2, 3}},
               {{0, 0, -9}, 9, {0, 0, -1}},
               {{3, 5, 7}, 1, {3, 5, 7}},
               {{2.5, 4, 6}, 1, {2.5, 4, 6}},
               {{}, 0, {}}};
  // Copied, because FCTOR divides the vector in place. A vector with a fraction keeps its elements
  // and gives 1, and the zero vector gives 0.
  for (auto each : cases) {
    EXPECT_EQ(FCTOR(each.given), each.factor);
    EXPECT_EQ(each.given, each.reduced);
  }
}

TEST(SmallNumerics, WholeAndFractionalParts) {
  EXPECT_THAT(PARITY(-2), FieldsAre(true, -1));
  // The half is rounded down, so that -1 = 2 * -1 + 1 leaves a remainder of 1 as positive odd
  // numbers do.
  EXPECT_THAT(PARITY(-1), FieldsAre(false, -1));
  EXPECT_THAT(PARITY(7), FieldsAre(false, 3));
  EXPECT_TRUE(BINDIG(48, 16));
  EXPECT_FALSE(BINDIG(47, 16));
  EXPECT_THAT(FRACT(2.75), FieldsAre(0.75, 2, 1));
  EXPECT_THAT(FRACT(-0.25), FieldsAre(0.75, -1, -1));
  // A negative whole number gets the fraction 1, not 0: -1 = -2 + 1. FRAC3 below gives 0 for it.
  EXPECT_THAT(FRACT(-1), FieldsAre(1, -2, -1));
  EXPECT_EQ(FRAC3({-1, -1e-30, 1.5}), Vec3(0, 0, 0.5));
  EXPECT_EQ(rounded(-2.5), -3);
  EXPECT_EQ(truncated(1e30), std::numeric_limits<int>::max());
  EXPECT_EQ(truncated(NAN), 0);
}

TEST(SORTX, OrdersKeysAndTiesAlwaysAlike) {
  EXPECT_THAT(SORTX(std::vector<Real>{3, 1, 2}), ElementsAre(1, 2, 0));
  // Equal keys do not keep their given order, but the order they get is fixed.
  EXPECT_THAT(SORTX(std::vector<Real>{1, 1, 1}), ElementsAre(2, 0, 1));
  EXPECT_THAT(SORTX({}), ElementsAre());

  std::vector<Real> keys;
  for (int i = 0; i < 200; ++i) keys.push_back(static_cast<Real>(i * i % 37));
  std::vector<Real> ordered;
  for (const int i : SORTX(keys)) ordered.push_back(keys[i]);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(ordered, keys);
}

}  // namespace
}  // namespace talvex

namespace talvex {
namespace {

TEST(NegativeExponential, AgreesWithTheLibraryOverItsRange) {
  double worst = 0;
  for (int i = 0; i <= 700000; ++i) {
    // The small offset keeps the arguments off exact multiples of 0.001. Up to 700 the result,
    // about 1e-304, is still a normal double, so a relative error makes sense.
    const double x = i * 1e-3 + 1.7e-9 * (i % 7);
    worst = std::max(worst, std::abs(negativeExponential(x) / std::exp(-x) - 1));
  }
  EXPECT_LT(worst, 4e-16);
  EXPECT_EQ(negativeExponential(0), 1);
}

}  // namespace
}  // namespace talvex
