/*
 * Checks the background read from L BACK cards against closed forms, hand-worked table values and
 * numerical derivatives. backgroundOf takes card text through the same steps each time: BACKIN for
 * every card, then finish once, after the last card. BACKPR::value then gives the level at a
 * position and, if it is handed room for them, the derivatives by variable.
 */
#include "pr/model/background.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "pr/setup/background_cards.h"
#include "support/card_text.h"
#include "support/derivative_check.h"

namespace talvex {
namespace {

// The series run over u = (x - 10) / 100, which takes this range to 0 to 1.
const Instrument kRange{.minimum = 10, .maximum = 110, .wavelengths = {}};

BackgroundModel backgroundOf(const std::string& lines) {
  ScriptedConsole console;
  CardStore store;
  store.sourceLevel = sectionOf(lines);
  BackgroundModel background;
  for (const LCard& card : walkLCards(store, 1, console.listing).sourceLevel) {
    BACKIN(card, background, console.listing);
  }
  // Must follow the last card, since a series or table may be continued on further cards.
  BACKPR::finish(background, kRange, console.listing);
  EXPECT_EQ(console.listing.inputErrors, 0) << console.shown();
  return background;
}

TEST(Background, SeriesEqualTheirClosedForms) {
  const std::vector<double> coefficients{200, -30, 12, 5, -2};
  const std::function<double(int, double)> terms[] = {
      [](int n, double u) { return std::pow(u, n); },
      [](int n, double u) { return std::cos(n * std::acos(2 * u - 1)); },
      [](int n, double u) {
        // The sine below is 0 at u = 0 and u = 1, so the positions tested stay inside the range.
        const double angle = std::acos(2 * u - 1);
        return std::sin((n + 1) * angle) / std::sin(angle);
      },
      [](int n, double u) { return std::cos(kTwoPi * n * u); }};
  for (int type = 1; type <= 4; ++type) {
    const BackgroundModel background =
        backgroundOf("L BACK " + std::to_string(type) + " 200 -30 12\nL BACK 5 -2");
    for (const double x : {11.0, 47.3, 60.0, 108.5}) {
      double expected = 0;
      // For type 1 at x = 60, u is 0.5 and the sum is 200 - 15 + 3 + 0.625 - 0.125 = 188.5.
      for (int n = 0; n < 5; ++n) expected += coefficients[n] * terms[type - 1](n, (x - 10) / 100);
      EXPECT_NEAR(BACKPR::value(background, kRange, x, {}), expected, 1e-9) << type << " " << x;
    }
  }
}

// Between points the level is linear: at 70, 140 - 80 * 30 / 40 = 80. Beyond its last point a type
// 5 table stays level, while the fixed one goes on with its last slope: 140 + 2 * 10 = 160.
TEST(Background, TablesPassThroughTheirPoints) {
  const struct {
    std::string cards;
    double x;
    double expected;
  } cases[] = {
      {"L BACK 5 20 100 40 140\nL BACK 80 60", 25, 110},
      {"L BACK 5 20 100 40 140\nL BACK 80 60", 70, 80},
      {"L BACK 5 20 100 40 140", 5, 100},  // level beyond both ends
      {"L BACK 5 20 100 40 140", 99, 140},
      {"L BACK -1 20 100\nL BACK -1 40 140", 50, 160},  // a fixed table is continued
      {"L BACK -1 20 100", 50, 100},
      {"L BACK -2 1 1 2 8 3 27\nL BACK -2 5 125", 4, 64},  // a spline reproduces a cubic
  };
  for (const auto& [cards, x, expected] : cases) {
    EXPECT_NEAR(BACKPR::value(backgroundOf(cards), kRange, x, {}), expected, 1e-9) << cards;
  }
}

TEST(Background, DerivativesMatchDifferences) {
  for (const std::string type : {"1", "2", "3", "4", "5"}) {
    BackgroundModel background = backgroundOf("L BACK " + type + " 20 100 40 140 80 60");
    for (Refinable& value : background.values) {
      // One value at a time is variable 1, so its derivative arrives in byVariable[1].
      value.variable = 1;
      std::vector<double> derivatives;
      const auto values = [&] {
        std::vector<double> levels;
        derivatives.clear();
        for (const double x : {12.0, 33.0, 40.0, 71.0, 105.0}) {
          std::array<double, 2> byVariable{};
          levels.push_back(BACKPR::value(background, kRange, x, byVariable));
          derivatives.push_back(byVariable[1]);
        }
        return levels;
      };
      values();
      // The derivatives are copied because each further call of values clears and refills the
      // vector. The background is linear in its values, so differences can match to rounding.
      EXPECT_TRUE(matchesDifferences(std::vector(derivatives), value.value, 1, values, 1e-9))
          << type;
      value.variable = kNotRefined;
    }
  }
}

}  // namespace
}  // namespace talvex
