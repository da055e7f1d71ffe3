#include "lib/cards/card_writer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>

#include "lib/cards/new_cards.h"
#include "lib/io/fields.h"
#include "support/card_text.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

/// The numbers that cards with a head of six columns give back.
std::vector<double> numbersOn(const std::vector<std::string>& cards) {
  ScriptedConsole console;
  std::vector<double> numbers;
  for (const std::string& card : cards) {
    EXPECT_LE(countOf(card), kCardWidth) << card;
    // Reading starts in column 7, just after the head. The limit of 80 is more numbers than a card
    // has room for, so it cannot hide one.
    const NumberList list = CardReader(card, 7).RDNUMS(80, console.listing);
    EXPECT_TRUE(list.ok()) << card;
    numbers.insert(numbers.end(), list.values.begin(), list.values.end());
  }
  return numbers;
}

TEST(CardWriter, KeepsTheUsualFieldOnlyWhereItServes) {
  const auto card = [] { return CardWriter("L TEST"); };
  // A field keeps its usual decimals if they hold the value to about a tenth of its esd. With
  // three decimals 1.23456 is off by 0.0004, which serves for an esd of 0.01 but not for 0.001, so
  // a fourth is added. A small value is not rounded to zero even with an esd of 1. A number that
  // fills its field gets a blank in front, since it would otherwise run into the one before.
  // General follows the Fortran G form, with four blanks after 1.5000 in place of an exponent.
  const std::pair<std::string, std::string> cases[] = {
      {card().integer(1, 5).fixed(155.9F, 10, 3).card(), "L TEST    1   155.900"},
      {card().fixed(0.0025F, 10, 3).card(), "L TEST    0.0025"},
      {card().fixed(1.23456, 10, 3, 0.01).card(), "L TEST     1.235"},
      {card().fixed(1.23456, 10, 3, 0.001).card(), "L TEST    1.2346"},
      {card().fixed(1e-5, 10, 3, 1).card(), "L TEST   0.00001"},
      {card().fixed(1.25e-12, 10, 3).card(), "L TEST  1.25E-12"},
      {card().fixed(-1234.5, 7, 2).fixed(1000, 7, 2).card(), "L TEST -1234.50 1000.00"},
      {card().integer(123456, 5).text("WORD").card(), "L TEST 123456 WORD"},
      {card().general(1.5, 12, 5).general(2e-7, 12, 5).card(), "L TEST  1.5000     0.20000E-06"},
  };
  for (const auto& [made, expected] : cases) EXPECT_EQ(made, expected);
}

TEST(CardWriter, NumbersOfAnySizeReadBack) {
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 random(2);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (int trial = 0; trial < 300; ++trial) {
    CardWriter writer("L TEST");
    // Five numbers have to fit on one card, while fourteen are spread over several. With the
    // precision changing every third trial, each pairing of the two occurs.
    const int count = trial % 2 == 0 ? 5 : 14;
    const double precision = trial % 3 == 0 ? 0 : 0.001;
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
      // The power of ten runs from -30 to 30, and the cast keeps just what a Real can hold, so the
      // reading back is not blamed for digits that were not there.
      const double value = static_cast<Real>(uniform(random) * std::pow(10, 30 * uniform(random)));
      const double esd = precision * std::abs(value);
      values.push_back(value);
      i % 2 == 0 ? writer.fixed(value, 10, 4, esd) : writer.general(value, 12, 5, esd);
    }
    const auto cards = count == 5 ? std::vector{writer.card()} : writer.cards("L TEST", 2);
    const std::vector<double> read = numbersOn(cards);
    ASSERT_EQ(read.size(), values.size());
    for (int i = 0; i < count; ++i) {
      // Compared as a ratio because the sizes differ so widely. An esd of 0.001 of the value
      // allows 1e-4, and no esd asks for nearly all the digits of single precision.
      ASSERT_NEAR(read[i] / values[i], 1, std::max(0.1 * precision, 3.1e-7)) << cards[0];
    }
    // The cards of fourteen numbers each hold an even count, which shows that no pair is split
    // between two cards.
    for (const std::string& card : cards) EXPECT_EQ(numbersOn({card}).size() % 2, count % 2U);
  }
}

// The blanks go first: eight numbers of 8 characters with one blank each take 6 + 72 = 78 columns.
// Nine would take 87, so the zero before the point goes, and 6 + 72 fits again. Twelve have 6
// columns each, enough for " .1235", which is off by 4.4e-5. Thirty do not fit even with one
// digit.
TEST(CardWriter, ShedsDigitsOnlyAsTheLastResort) {
  const auto cardWith = [](int count) {
    CardWriter writer("L TEST");
    for (int i = 0; i < count; ++i) writer.fixed(0.123456, 12, 6);
    return writer.card();
  };
  EXPECT_THAT(cardWith(8), testing::EndsWith(" 0.123456 0.123456"));
  EXPECT_THAT(cardWith(9), testing::EndsWith(" .123456 .123456"));
  EXPECT_THAT(numbersOn({cardWith(12)}), testing::Each(testing::DoubleNear(0.123456, 5e-5)));
  EXPECT_THAT(stopMessage([&] { cardWith(30); }), HasSubstr("does not fit in 80 columns"));
}

TEST(CardWriter, RefusesWhatCouldNotBeRead) {
  // 1e39 is finite as a double but beyond single precision, so it is refused like a NaN. The stop
  // comes from fixed itself, before a card is made.
  for (const double value : {std::nan(""), 1e39}) {
    EXPECT_THAT(stopMessage([&] { CardWriter("L SCAL").fixed(value, 10, 3); }),
                HasSubstr("\"L SCAL\" is not finite"));
  }
}

TEST(NewInstructionCard, ContinuesTheCycleNumbers) {
  ScriptedConsole console;
  Listing& listing = console.listing;
  // The new CYC1 is one more than the last cycle, here 7 + 1, whatever the card said before. A
  // card without CYC1 comes back unchanged.
  EXPECT_EQ(OTPUTI(cardOf("I NCYC 5 CYC1 3 PRIN 1"), 7, listing), "I NCYC 5 CYC1 8 PRIN 1");
  EXPECT_EQ(OTPUTI(cardOf("I CYC1 9 PRIN 1"), 9, listing), "I CYC1 10 PRIN 1");
  EXPECT_EQ(OTPUTI(cardOf("I NCYC 5 $"), 7, listing), "I NCYC 5 $");
  // The card is 79 columns long and 100 needs two more than 1, which would make 81.
  EXPECT_EQ(OTPUTI(cardOf("I CYC1 1" + field::X(64) + "NCYC 99"), 99, listing),
            "I CYC1 100 NCYC 99");
  // A card that reaches column 80 is closed up to make room.
  EXPECT_EQ(OTPUTI(cardOf("I CYC1 9" + field::X(66) + "PRIN 1"), 9, listing), "I CYC1 10 PRIN 1");
  EXPECT_EQ(listing.inputErrors, 0);
}

}  // namespace
}  // namespace talvex
