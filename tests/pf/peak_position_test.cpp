/*
 * Checks where peaks are placed on the scale of each source. PCXX picks a routine by source type
 * and number, the routine reads cards into the parameters, and the tests then ask it for centres,
 * limits and cards written back. Placing holds the routine with the instrument, parameters and
 * console it works on, so a test can change a parameter and see the effect at the next call.
 * Expected positions are worked out by hand, and derivatives are compared with numerical
 * differences.
 */
#include "pf/peak_position.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pf/time_of_flight_position.h"
#include "support/derivative_check.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

constexpr SourceType kFlight = SourceType::kTimeOfFlight;
constexpr SourceType kNeutron = SourceType::kNeutron;
constexpr Vec3 kIndices{1, -2, 3};

struct Placing {
  // The cards are read in the body because the parameters and the listing they go to are declared
  // after the routine and must be constructed first.
  Placing(SourceType source, int number, const std::vector<std::string>& cards)
      : routine(PCXX(source, number)),
        instrument{source, 2000, source == kFlight ? 20000.0F : 120.0F, 0, {1.5, 1.6}, 1} {
    for (const std::string& card : cards) {
      routine->read(CardReader(card, 7), parameters, console.listing);
    }
  }

  std::optional<PeakCentre> locate(double dStar) const {
    return routine->locate(instrument, parameters, kIndices, dStar);
  }
  double limit() const { return routine->largestSinThetaOverLambda(instrument, parameters); }

  std::unique_ptr<PeakPosition> routine;
  Instrument instrument;
  PeakCentreParameters parameters;
  ScriptedConsole console;
};

TEST(PCXX, ChoosesByTypeAndNumber) {
  EXPECT_FALSE(PCXX(kFlight, 91));
  EXPECT_FALSE(PCXX(kNeutron, 4));
  EXPECT_FALSE(PCXX(SourceType::kEnergyDispersive, 1));
  EXPECT_TRUE(PCXX(SourceType::kLabXray, 7));
  EXPECT_FALSE(PCXX(kNeutron, 1)->refinable());
  EXPECT_TRUE(PCXX(kNeutron, 2)->refinable());
}

TEST(PeakPosition, TimeOfFlight) {
  Placing flight(kFlight, 1, {"L PKCN 10 -3"});
  flight.parameters.zero.value = 5;
  // At dStar 0.5, d is 2: the first coefficient gives 10 * 2 * TOFCON, the second -3 * 2 * 2 =
  // -12, and the zero adds 5.
  const double time = 5 + 20 * TOFCON - 12;
  EXPECT_NEAR(flight.locate(0.5)->position, time, 1e-9);
  EXPECT_NEAR(PCTF91::wavelengthAt(flight.parameters, time), 2, 1e-4);
  // The shortest time of 2000 less the zero leaves 1995, so d is 1995 / (10 * TOFCON) and the
  // limit is 1 / (2d). The quadratic term does not enter.
  EXPECT_NEAR(flight.limit(), 5 * TOFCON / 1995, 1e-9);
  EXPECT_EQ(flight.console.listed(),
            "\n Total flightpath =     10.00000 metres \n"
            " Apparent flightpath/wavelength variation equivalent to \n"
            "      -3.00000 microseconds (T-o-f) per Angstrom squared \n");
  EXPECT_EQ(flight.routine->newCard("L PKCN", flight.parameters), "L PKCN   10.0000   -3.0000");

  // With the zero at the start of the range no flight time is left, and the limit has to be 0
  // instead of a division by zero.
  flight.parameters.zero.value = 2000;
  EXPECT_EQ(flight.limit(), 0);
}

TEST(PeakPosition, BraggAngles) {
  Placing neutron(kNeutron, 1, {"L WVLN 2"});
  neutron.parameters.zero.value = 0.25;
  // The sine is 2 * 0.5 / 2 = 0.5, so two-theta is 60, plus the zero. At dStar 1.001 the sine
  // passes 1 and there is no centre.
  EXPECT_NEAR(neutron.locate(0.5)->position, 60.25, 1e-9);
  EXPECT_FALSE(neutron.locate(1.001));
  // The upper angle of 120 gives sin(60) / 2. Unlike the limit for time of flight, this one leaves
  // the zero out.
  EXPECT_NEAR(neutron.limit(), std::sqrt(3) / 4, 1e-9);
  EXPECT_EQ(neutron.console.listed(), "   1 Wavelength(s):   2.000000\n");
  EXPECT_EQ(neutron.routine->newCard("L PKCN", neutron.parameters), "L WVLN  2.0000000");
  neutron.parameters.coefficients[0].value = -1;
  EXPECT_THAT(stopMessage([&] { neutron.locate(0.5); }), HasSubstr("PKCN 1"));

  Placing xray(SourceType::kLabXray, 1, {});
  // The second wavelength gives 1.6 * 0.625 / 2 = 0.5. At dStar 1.3 the first still has a sine of
  // 0.975, but the second would need 1.04.
  EXPECT_NEAR(xray.locate(0.625)->alpha2.value(), 60, 1e-5);
  EXPECT_FALSE(xray.locate(1.3)->alpha2);
  xray.instrument.wavelengths = {1.5, 0};
  EXPECT_FALSE(xray.locate(0.625)->alpha2);
}

TEST(PeakPosition, DerivativesMatchDifferences) {
  const std::string cell = "L PKCN CELL 7 8 9 85 100 95";
  const struct {
    SourceType source;
    int number;
    std::vector<std::string> cards;
    int coefficients;
  } cases[] = {{kFlight, 1, {"L PKCN 10 -3"}, 2},
               {kFlight, 2, {"L PKCN PARS 10 -3"}, 2},
               {kFlight, 2, {cell, "L PKCN PARS 10 -3"}, 8},
               {kNeutron, 2, {"L WVLN 2"}, 1},
               {kNeutron, 3, {"L WVLN 2", cell, cell}, 7},
               {SourceType::kLabXray, 1, {}, 0}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.coefficients);
    Placing placing(each.source, each.number, each.cards);
    // A cell adds six coefficients, and giving its card twice adds no more: one wavelength and six
    // make 7.
    ASSERT_EQ(countOf(placing.parameters.coefficients), each.coefficients);
    double inverseDSquared = 0.3;
    const auto locate = [&] { return placing.locate(std::sqrt(inverseDSquared)).value(); };
    const auto position = [&] { return std::vector{locate().position}; };
    const PeakCentre centre = locate();
    EXPECT_TRUE(
        matchesDifferences({centre.byInverseDSquared}, inverseDSquared, 1e-5, position, 1e-6));
    for (int i = 0; i < each.coefficients; ++i) {
      EXPECT_TRUE(matchesDifferences({centre.byCoefficient[i]},
                                     placing.parameters.coefficients[i].value, 1e-5, position,
                                     1e-5))
          << i;
    }
  }
}

TEST(PeakPosition, AnOwnCellPlacesThePeaksAndIsWrittenBack) {
  const Placing monoclinic(kNeutron, 3, {"L WVLN 2", "L PKCN CELL 4 5 6 90 120 90"});
  // For indices 1, -2, 3 the cross term in cos(120) is 3/24, and sin(120) squared is 0.75. The
  // dStar passed in, 0.1, must give way to the value of this cell, about 0.862.
  const double inverseDSquared = (1.0 / 16 + 9.0 / 36 + 3.0 / 24) / 0.75 + 4.0 / 25;
  EXPECT_NEAR(monoclinic.locate(0.1)->dStar, std::sqrt(inverseDSquared), 1e-7);

  const Placing triclinic(kFlight, 2, {"L PKCN CELL 4 5 6 80 100 95"});
  EXPECT_EQ(triclinic.routine->newCellCard("L PKCN CELL", triclinic.parameters),
            "L PKCN CELL   4.000000    5.000000    6.000000  80.00000 100.00000  95.00000");
}

TEST(PeakPosition, FaultyCardsAreReported) {
  const struct {
    SourceType source;
    int number;
    std::string card;
    std::string message;
    // A case that leaves this out expects one counted error; the ignored card is only a warning
    // and states 0.
    int errors = 1;
  } cases[] = {{kFlight, 1, "L PKCN 10 1X", "cannot read"},
               {kFlight, 1, "L PKCN", "flight path"},
               {kFlight, 2, "L PKCN 10 0",
                " WARNING ** L PKCN card ignored, as it names neither PARS nor CELL", 0},
               {kFlight, 2, "L PKCN CELL 4 5 6 90 90", "possible cell"},
               {kNeutron, 1, "L WVLN -2", "wavelength"},
               {kNeutron, 3, "L PKCN CELL 4 5 6 120 120 120", "possible cell"},
               {kNeutron, 3, "L ZERO 2", "In PCCN03 - input card not understood"}};
  for (const auto& each : cases) {
    const Placing placing(each.source, each.number, {each.card});
    EXPECT_THAT(placing.console.listed(), HasSubstr(each.message));
    EXPECT_EQ(placing.console.listing.inputErrors, each.errors) << each.card;
  }
}

}  // namespace
}  // namespace talvex
