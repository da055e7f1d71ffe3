/*
 * Takes overall temperature factors, extinction models and scale factors through reading their
 * cards, shifting them and writing them back. The extinction correction is also compared with a
 * closed formula, and its derivatives with finite differences. One console serves a whole test, so
 * the expected counts of input errors add up from card to card. Faults that end a run show as
 * RunStopped or as the text from stopMessage.
 */
#include "lib/lsq/single_crystal_parameters.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <utility>

#include "support/card_text.h"
#include "support/derivative_check.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// The species matters where one model holds a series of parameters: species 4 picks the fourth
// scale factor, while the other shifts here keep 1.
ShiftControl shiftOf(double amount, int species = 1) {
  ShiftControl shift;
  shift.code.species = species;
  shift.shift = amount;
  return shift;
}

TEST(OverallTempFactor, IsFixedOnlyWithoutACard) {
  ScriptedConsole console;
  const ParameterCode code{family::kPhase, 1, family::kTemperatureFactor, 1, 1};
  LsqVocabulary vocabulary;
  vocabulary.parameters = {code};
  FixAndConstraintLists requests(vocabulary, console.listing);

  OverallTempFactor factor = LLTFAC::read(cardOf("L TFAC 0.5"), console.listing);
  ShiftControl shift = shiftOf(0.25);
  LLTFAC::shift(factor, shift);
  EXPECT_EQ(LLTFAC::newCard(factor), "L TFAC    0.7500");
  // The factor from a card has to come first. Both calls write to the same request lists, so a fix
  // made for the assumed factor would still be there when the first decision is looked up.
  LLTFAC::fixIfAbsent(factor, 1, requests);
  EXPECT_FALSE(requests.decision(code));
  LLTFAC::fixIfAbsent(LLTFAC::assumeNone(console.listing), 1, requests);
  EXPECT_EQ(requests.decision(code), Wish::kFix);
}

TEST(SingleCrystalExtinction, FollowsBeckerAndCoppens) {
  const ExtinctionGeometry geometry{0.02, 1.5, 0.3, 0.1};
  // With r = 3 and g = 2, x is 9 q for an amplitude of 15.
  for (const auto& [card, q] :
       {std::pair{"E 1 3 2", 0.5}, {"E 2 3 2", 1 / std::sqrt(1 + 9. / 8)}}) {
    ScriptedConsole console;
    ExtinctionModel model = INPUTE(sectionOf(card), console.listing);
    double amplitude = 15;
    const ExtinctionFactor y = EXTINC::evaluate(model, geometry, amplitude);
    const double x = 9 * q;
    // The geometry's 0.3 and 0.1 are the coefficients of this formula. For the first card q is
    // 0.5, so x is 4.5 and the sum is 1 + 9 + 6.075 / 1.45 = 14.19, whose power -1/4 is 0.515.
    EXPECT_NEAR(y.value, std::pow(1 + 2 * x + 0.3 * x * x / (1 + 0.1 * x), -0.25), 1e-12);

    // Captures the model and the amplitude by reference, so that it follows each small move made
    // for the differences. It returns the logarithm because the derivatives in ExtinctionFactor
    // are relative ones, dy / y.
    const auto logY = [&] {
      return std::vector{std::log(EXTINC::evaluate(model, geometry, amplitude).value)};
    };
    EXPECT_TRUE(matchesDifferences({y.byAmplitude}, amplitude, 1e-3, logY, 1e-5));
    EXPECT_TRUE(matchesDifferences({y.byRadius}, model.domainRadius.value, 1e-3, logY, 1e-5));
    EXPECT_TRUE(matchesDifferences({y.bySpread}, model.mosaicSpread.value, 1e-3, logY, 1e-5));

    // A refinement that starts from no extinction must still be able to move away from it.
    for (Real* start : {&model.domainRadius.value, &model.mosaicSpread.value}) {
      const Real kept = std::exchange(*start, 0);
      const ExtinctionFactor none = EXTINC::evaluate(model, geometry, amplitude);
      // With either parameter at zero, x vanishes and y is exactly 1. Were both derivatives zero
      // as well, least squares would have no slope to follow and the model would stay at no
      // extinction.
      EXPECT_EQ(none.value, 1);
      EXPECT_NE(none.byRadius + none.bySpread, 0) << card;
      EXPECT_TRUE(matchesDifferences({none.byRadius}, model.domainRadius.value, 1e-3, logY, 1e-4));
      EXPECT_TRUE(matchesDifferences({none.bySpread}, model.mosaicSpread.value, 1e-3, logY, 1e-4));
      *start = kept;
    }
  }
  EXPECT_EQ(EXTINC::evaluate({}, geometry, 15).value, 1);
}

TEST(SingleCrystalExtinction, CardsAreCheckedAndWrittenBack) {
  ScriptedConsole console;
  ExtinctionModel model = INPUTE(sectionOf("E 3 1 2 3 4 0.5"), console.listing);
  ShiftControl shift = shiftOf(0.5);
  EXTINC::shiftRadius(model, shift);
  EXTINC::shiftSpread(model, shift);
  EXPECT_EQ(EXTINC::newCard(model), "E    3    1.5000    2.0000    3.0000    4.5000    0.5000");

  // An undefined type 5 is reported and replaced without counting as an error, whereas type 4
  // below does raise the count.
  EXPECT_EQ(INPUTE(sectionOf("E 5 1 2"), console.listing).type, ExtinctionModel::Type::kNone);
  EXPECT_THAT(console.listed(), HasSubstr("not defined - assuming no extinction"));
  EXPECT_EQ(console.listing.inputErrors, 0);
  INPUTE(sectionOf("E 4 1 2"), console.listing);
  EXPECT_EQ(console.listing.inputErrors, 1);
  // A type that is no number is not the type 0 of no extinction.
  for (const char* card : {"E - 1 2", "E X 1 2"}) {
    EXPECT_EQ(INPUTE(sectionOf(card), console.listing).type, ExtinctionModel::Type::kNone);
  }
  EXPECT_EQ(console.listing.inputErrors, 3);
  EXPECT_THAT(console.listed(), HasSubstr("cannot interpret E card at point     3"));
  EXPECT_THROW(INPUTE(sectionOf("E 0\nE 0"), console.listing), RunStopped);
}

TEST(SingleCrystalScales, EachCardIsWrittenOnceWithItsOwnScales) {
  ScriptedConsole console;
  ScaleFactorData data = LLSCAL::assumeOne(console.listing);
  EXPECT_THAT(LLSCAL::addedCards(data), ElementsAre("L SCAL   1.00000"));
  LLSCAL::read(data, cardOf("L SCAL 1 2 3"), console.listing);
  LLSCAL::read(data, cardOf("L SCAL 4 5"), console.listing);
  LLSCAL::read(data, cardOf("L SCAL STEP 1 16 1"), console.listing);
  EXPECT_EQ(console.listing.inputErrors, 1);
  // Scales are numbered on through all the cards, so species 4 is the first number of the second
  // card and becomes 4.5. The assumed scale of 1 gave way to the cards and takes no number.
  ShiftControl shift = shiftOf(0.5, 4);
  LLSCAL::shift(data, shift);

  EXPECT_TRUE(LLSCAL::addedCards(data).empty());
  // Each call moves on to the next card in the order of reading, and a third call, with no card
  // left, stops the run.
  EXPECT_THAT(LLSCAL::nextNewCards(data), ElementsAre("L SCAL   1.00000   2.00000   3.00000"));
  EXPECT_THAT(LLSCAL::nextNewCards(data), ElementsAre("L SCAL   4.50000   5.00000"));
  EXPECT_THAT(stopMessage([&] { LLSCAL::nextNewCards(data); }),
              HasSubstr("NSCL, LSCD=   2 -1 -4  6  0"));

  // Eight values would run past the card's 80 columns, so a long card goes on under a new L SCAL.
  ScaleFactorData many;
  // Each scale takes ten columns after the six of L SCAL, so seven fill 76 and an eighth would
  // need 86.
  LLSCAL::read(many, cardOf("L SCAL 1 2 3 4 5 6 7 8 9"), console.listing);
  const std::vector<std::string> cards = LLSCAL::nextNewCards(many);
  ScaleFactorData again;
  for (const std::string& card : cards) {
    EXPECT_LE(card.size(), 80U) << card;
    LLSCAL::read(again, cardOf(card), console.listing);
  }
  ASSERT_EQ(again.scales.size(), 9U);
  EXPECT_EQ(again.scales[8].value, 9);
}

TEST(SingleCrystalVariables, AreRecordedForTheirOwnParameterAndCleared) {
  ScriptedConsole console;
  OverallTempFactor factor;
  LLTFACV(factor, 4);
  EXPECT_EQ(factor.value.variable, 4);
  LLTFACZ(factor);
  EXPECT_FALSE(factor.value.refined());

  ExtinctionModel model;
  EXTINCV(model, ExtinctionParameter::kMosaicSpread, 2);
  EXPECT_EQ(model.mosaicSpread.variable, 2);
  EXPECT_FALSE(model.domainRadius.refined());
  EXTINCV(model, ExtinctionParameter::kDomainRadius, 3);
  EXTINCZ(model);
  EXPECT_FALSE(model.domainRadius.refined() || model.mosaicSpread.refined());

  ScaleFactorData data;
  LLSCAL::read(data, cardOf("L SCAL 1 2 3"), console.listing);
  for (const int scale : {1, 3}) LLSCALV(data, scale, scale + 10);
  EXPECT_EQ(data.scales[0].variable, 11);
  EXPECT_FALSE(data.scales[1].refined());
  EXPECT_EQ(data.scales[2].variable, 13);
  EXPECT_THROW(LLSCALV(data, 4, 0), RunStopped);
  LLSCALZ(data);
  EXPECT_TRUE(std::ranges::none_of(data.scales, &Refinable::refined));
}

}  // namespace
}  // namespace talvex
