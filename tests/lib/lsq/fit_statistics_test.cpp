/*
 * Checks weights, R factors, chi squared and cycle numbering against values small enough to work
 * by hand. Cards are parsed into a scheme or a run control, while the sums are built up by
 * RFACS::add and then printed or combined. Most results are checked both as numbers and as text in
 * the listing.
 */
#include "lib/lsq/fit_statistics.h"

#include <gmock/gmock.h>

#include "lib/lsq/run_control.h"
#include "support/card_text.h"

namespace talvex {
namespace {

using testing::HasSubstr;

TEST(Weights, FollowTheSchemeOfTheCard) {
  const struct {
    const char* card;
    double sigma;
    // With sigma 0.5, scheme 2 gives sigma itself and scheme 3 gives 1 / 0.25 = 4. A zero sigma
    // cannot be inverted, so the weight becomes 1 and the point is listed.
    double weight;
    const char* listed;
  } cases[] = {
      {"", 0.5, 1, "No L WGHT card"},
      {"L WGHT 1", 0.5, 1, "Unit weights"},
      {"L WGHT 2", 0.5, 0.5, "as read"},
      {"L WGHT 3", 0.5, 4, "1/sigma squared"},
      {"L WGHT 3", 0, 1, "zero weight found for point     12.500     100.000   -- weight set"},
      {"L WGHT 4", 0.5, 1, "not allowed"},
  };
  for (const auto& each : cases) {
    ScriptedConsole console;
    const WeightingScheme scheme = WGHTLS::read(sectionOf(each.card), console.listing);
    EXPECT_EQ(WGHTLS::weight(scheme, 12.5, 100, each.sigma, &console.listing), each.weight);
    EXPECT_THAT(console.listed(), HasSubstr(each.listed));
  }
}

TEST(RFactors, MatchSumsByHand) {
  ScriptedConsole console;
  FitSums sums;
  RFACS::print(sums, 0, WeightingScheme::kUnit, console.listing);
  EXPECT_THAT(console.listed(), HasSubstr("R Factors not available"));

  RFACS::add(sums, 4, 1, 1);
  RFACS::add(sums, 16, 25, 0.5);
  RFACS::print(sums, 1, WeightingScheme::kAsRead, console.listing);
  // The ratios are percentages: 100 (3 + 9) / (4 + 16) = 60, and with weights 100 (3 + 4.5) / (4 +
  // 8) = 62.5. Chi squared is 1 x 9 + 0.5 x 81 = 49.5.
  for (const char* text : {"Sum obs =   60.00", "obs squared =    141.2", "Chi squared =    49.5",
                           "weighted obs =    62.50", "squares obs =   138.5"}) {
    EXPECT_THAT(console.listed(), HasSubstr(text));
  }

  FitSums squares;
  // Set before adding, because the first R factor then takes square roots: |4 - 5| / 4 = 0.25.
  squares.ofIntensities = true;
  RFACS::add(squares, 16, 25, 1);
  EXPECT_EQ(squares.rFactors[0].differences / squares.rFactors[0].observed, 0.25);
}

TEST(RFactors, SlackConstraintsJoinChiSquaredByTheirWeightFactor) {
  constexpr auto kType = SlackConstraintCounts::Type::kGeometric;
  ScriptedConsole console;
  SlackConstraintCounts slack;
  RFACS::printCombined(slack, 20, 4, console.listing);
  EXPECT_EQ(console.listed(), "");

  slack.of(kType) = {2, 3, 99};
  // Clearing must drop the 99 but keep the weight factor 3, which the combined value below uses.
  RFACS::clear(slack);
  RFACS::add(slack, kType, 0.5, 16);
  RFACS::add(slack, kType, -1, 6);
  EXPECT_EQ(RFACS::print(slack, kType, console.listing), 5);
  // The slack sum is 0.25 x 16 + 1 x 6 = 10 over two constraints, so the result is 40 / 10 = 4.
  EXPECT_EQ(RFACS::combinedChiSquared(slack, 10, 4), (10 + 3 * 10) / (4 + 3 * 2));
}

TEST(RunControls, CountTheCycles) {
  const struct {
    const char* card;
    // First cycle plus count less one: 3 + 5 - 1 = 7. The 1E30 values overflow an int and must be
    // held to bounds of equal size, which leaves -1.
    int last;
    bool calculateOnly;
    const char* listed;
  } cases[] = {
      {"", 3, false, "Correlations exceeding  70 per cent"},
      {"I NCYC 5 CYC1 3", 7, false, "    5 cycles of refinement with first numbered   3"},
      {"I NCYC 0 MCOR -1", 1, true, " Cycle number    1 is a simulation"},
      {"I NCYC 1E30 CYC1 -1E30 CONV 0.5", -1, false, "max(shift/esd) <     0.5000"},
  };
  for (const auto& each : cases) {
    ScriptedConsole console;
    const RunControl control = IICD1(sectionOf(each.card).instructions, console.listing);
    EXPECT_EQ(control.lastCycle, each.last);
    EXPECT_EQ(control.calculateOnly, each.calculateOnly);
    EXPECT_THAT(console.listed(), HasSubstr(each.listed));
  }
}

}  // namespace
}  // namespace talvex
