/*
 * Tests the peak shapes for neutron and laboratory X-ray data through PeakBench, which joins a
 * shape, its cards and one reflection. The cards and the angle give the parameters, these give the
 * window and the overlap, and prepare() readies them for at(), which returns the value and its
 * derivatives. Changes to the bench therefore come before prepare(). The tests cover widths set
 * for a single peak, impossible widths, a second X-ray line and an interpolation table that stands
 * in for the direct calculation.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pf/two_lorentzian_peak.h"
#include "support/derivative_check.h"
#include "support/peak_bench.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

constexpr SourceType kNeutron = SourceType::kNeutron;
constexpr SourceType kXray = SourceType::kLabXray;

// The first number of a card sets how far the peak reaches, and the coefficients follow. Here only
// the constant term is set, so the variance is 0.04 at any angle and the reach is sqrt(9 * 0.04) =
// 0.6.
const PeakCards kVariance = {{9, 0, 0, 0.04}};
const PeakCards kPseudoVoigt = {{9, 0, 0, 0.04}, {8, 0, 0.1}, {0, 0.03}, {0, 0.05}};
const PeakCards kLorentzians = {{9, 0, 0.2}, {5, 0, 0.4}, {0, 0.03}, {0, 0.05}, {0, 0.6}};
const PeakCards kVoigt = {{9, 0, 0, 0.04}, {8, 0.1, 0}};

// The numbers belong to a source: 2 is a shape for X-rays but not for neutrons, and 3 the reverse.
TEST(PFXX, HasNoShapeForOtherNumbersOrSources) {
  EXPECT_FALSE(PFXX(kNeutron, 2));
  EXPECT_FALSE(PFXX(kXray, 3));
  EXPECT_FALSE(PFXX(SourceType::kSynchrotron, 1));
  EXPECT_FALSE(PFXX(SourceType::kUnknown, 1));
}

TEST(AnglePeaks, ReachAndOverlapByTheirOwnWidths) {
  const struct {
    SourceType source;
    int number;
    PeakCards cards;
    double reach;
    double width;
  } cases[] = {{kNeutron, 1, kVariance, 0.6, 0.04},
               {kNeutron, 4, kPseudoVoigt, 1, 0.2},
               {kNeutron, 5, kLorentzians, 2, 0.2},
               {kXray, 1, kVariance, 0.6, 0.04},
               {kXray, 2, kVoigt, 1, 0.04}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.number);
    const PeakBench bench(each.source, each.number, each.cards, 90);
    EXPECT_NEAR(bench.window().low, 90 - each.reach, 1e-6);
    // With a second line the window runs on to that line plus the reach; without one it ends at
    // the reach above the peak itself.
    EXPECT_NEAR(bench.window().high, bench.peak.centre.alpha2.value_or(90) + each.reach, 1e-6);
    // The width is in the shape's own measure: function 1 reports the variance 0.04, function 4
    // its square root 0.2 from the same card.
    EXPECT_NEAR(bench.shape->parameters(bench.setting(), bench.peak).computedWidth[0], each.width,
                1e-6);

    // The last two arguments count widths: peaks closer than 0.5 widths coincide, and beyond 2
    // widths they have no weight on each other. The distances 0.49, 0.51 and 2.01 lie just beside
    // these limits.
    const auto overlapAt = [&](double widths) {
      return bench.shape->overlap(bench.setting(), bench.peak, widths * each.width, 0.5, 2);
    };
    EXPECT_TRUE(overlapAt(0.49).coincide);
    EXPECT_FALSE(overlapAt(0.51).coincide);
    EXPECT_NEAR(overlapAt(1).weight, std::exp(0.75), 1e-6);
    EXPECT_EQ(overlapAt(2.01).weight, 0);
  }
}

TEST(AnglePeaks, AnOwnWidthTakesThePlaceOfTheCoefficients) {
  PeakBench bench(kNeutron, 1, kVariance, 60);
  bench.peak.ownWidths[0] = 0.09;
  bench.prepare();
  // The own width is a variance too, so sigma is sqrt(0.09) = 0.3, and this is the height of a
  // Gaussian of unit area.
  EXPECT_NEAR(bench.at(60).value, 1 / (0.3 * std::sqrt(kTwoPi)), 1e-9);
  EXPECT_EQ(bench.prepared.parameters.widthParameter[0], 0);
  // The width that the coefficients would give is still reported, but their derivatives must
  // vanish, since the peak no longer depends on them.
  EXPECT_NEAR(bench.prepared.parameters.computedWidth[0], 0.04, 1e-8);
  EXPECT_THAT(bench.prepared.parameters.byCoefficient[0], testing::Each(0));
}

TEST(AnglePeaks, EachShapeHasTheOwnWidthsThatItUses) {
  const PeakCards axialVoigt = {{9, 0.1, 0.5, 0.12}, {12, 0.006, 0.003}, {1, 0.07}, {0, -0.03}};
  // For each own width, the parameter that it replaces; -1 where it only starts from one.
  const struct {
    SourceType source;
    int number;
    PeakCards cards;
    std::vector<int> replaces;
  } cases[] = {{kNeutron, 3, axialVoigt, {0, 1}},
               {kNeutron, 4, kPseudoVoigt, {0}},
               {kNeutron, 5, kLorentzians, {-1, -1}},
               {kXray, 1, kVariance, {0}},
               {kXray, 2, kVoigt, {0}}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.number);
    PeakBench bench(each.source, each.number, each.cards, 60);
    ASSERT_EQ(bench.shape->declare().ownWidths, countOf(each.replaces));
    const PeakParameters computed = bench.shape->parameters(bench.setting(), bench.peak);
    for (int w = 0; w < countOf(each.replaces); ++w) {
      const int parameter = each.replaces[w];
      EXPECT_EQ(computed.widthParameter[w], parameter);
      if (parameter < 0) continue;
      EXPECT_EQ(computed.computedWidth[w], computed.value[parameter]);
      // Clears the width set in the previous round, so that one replacement is tested at a time.
      bench.peak.ownWidths = {};
      // The factor 1.2 makes the own width differ from the computed one; otherwise a shape that
      // ignored it would pass.
      bench.peak.ownWidths[w] = 1.2 * computed.value[parameter];
      const PeakParameters own = bench.shape->parameters(bench.setting(), bench.peak);
      EXPECT_EQ(own.value[parameter], *bench.peak.ownWidths[w]);
      EXPECT_EQ(own.computedWidth[w], computed.value[parameter]);
      EXPECT_THAT(own.byCoefficient[parameter], testing::Each(0));
    }
  }
  // Function 5 offers its first Lorentzian width as a start, and never gives way to it.
  PeakBench lorentzians(kNeutron, 5, kLorentzians, 60);
  const PeakParameters computed =
      lorentzians.shape->parameters(lorentzians.setting(), lorentzians.peak);
  EXPECT_EQ(computed.computedWidth[0], computed.value[0]);
  lorentzians.peak.ownWidths[0] = 1.0;
  EXPECT_EQ(lorentzians.shape->parameters(lorentzians.setting(), lorentzians.peak).value,
            computed.value);
}

TEST(AnglePeaks, AnImpossibleWidthStopsTheRunNamingWordPhaseAndSource) {
  const struct {
    SourceType source;
    int number;
    PeakCards cards;
    std::string word;
    std::string also = {};
  } cases[] = {
      // At 60 degrees tan(theta) is 1/sqrt(3), and -1/sqrt(3) + 0.04 = -0.53735.
      {kNeutron,
       1,
       {{9, 0, -1, 0.04}},
       "SIGM",
       " ERROR ** SIGDSQ < 0.0: L PKFN SIGM of phase 2, source 3 gives an impossible variance "
       "(-0.5373503) to reflection 1 2 3 at 60,\n from U = 0, V = -1, W = 0.04 with tan(theta) = "
       "0.57735026.\n Lower limits keep it possible: L FUDG *S3 SIGM W GE w ALL SIGM GE 0 among "
       "the L cards of phase 2, with w above 0 (a tenth of the last W that gave every peak a "
       "width, say), holds U and V at 0 or above and W at w or above."},
      {kNeutron, 1, {{9, 0, 0, 0}}, "SIGM"},
      {kNeutron, 1, {{0, 0, 0, 0.04}}, "SIGM", "tolerance"},
      {kNeutron, 4, {{9, 0, 0, -1}, {8, 0, 0}, {0, 0}, {0, 0}}, "SIGX", "Gaussian FWHM is -ve!"},
      {kNeutron, 4, {{9, 0, 0, 0.04}, {8, -1, 0}, {0, 0}, {0, 0}}, "GAMX"},
      {kNeutron, 5, {{9, -1, 0}, {9, 1, 0}, {0, 0}, {0, 0}, {0, 0.5}}, "GAM1"},
      {kNeutron, 5, {{9, 1, 0}, {9, 0, 0}, {0, 0}, {0, 0}, {0, 0.5}}, "GAM2"},
      {kXray, 1, {{9, 0, 0, -0.04}}, "SIGM", "(-0.04) to reflection 1 2 3 at 60,\n from U = 0"},
      {kXray, 2, {{9, 0, 0, 0.04}, {8, 0, -0.1}}, "GAMM"}};
  for (const auto& each : cases) {
    PeakBench bench(each.source, each.number, each.cards, 60);
    // Both calls are made because either may be the first to meet the bad width. The stop ends the
    // lambda, and its text must name the word, phase and source that the user has to correct.
    const std::string message = stopMessage([&] {
      bench.window();
      bench.prepare();
    });
    EXPECT_THAT(message, HasSubstr(each.word + " of phase 2, source 3"));
    EXPECT_THAT(message, HasSubstr(each.also));
  }
}

TEST(PFCN04, MayBePurelyLorentzianOrPurelyGaussian) {
  PeakBench lorentzian(kNeutron, 4, {{9, 0, 0, 0}, {8, 0, 0.1}, {0, 0}, {0, 0.05}}, 90);
  lorentzian.prepare();
  // Half the width of 0.1 away from the centre, a Lorentzian of unit area has half its peak
  // height, 1 / (pi * 0.1).
  EXPECT_NEAR(lorentzian.at(90.05).value, 1 / (kPi * 0.1), 1e-5);
  // The slope of a square root is infinite at zero, so a vanishing Gaussian width must give zero
  // derivatives here, not infinity or NaN.
  EXPECT_THAT(lorentzian.prepared.parameters.byCoefficient[0], testing::Each(0));

  PeakBench gaussian(kNeutron, 4, {{9, 0, 0, 0.04}, {8, 0, 0}, {0, 0.03}, {0, 0.05}}, 20);
  gaussian.prepare();
  for (int i = -300; i < 300; ++i) EXPECT_GE(gaussian.at(20 + 0.01 * i).value, 0);
  // Far from the peak both the value and its slope are exactly zero.
  EXPECT_EQ(gaussian.at(25).value, 0);
  EXPECT_EQ(gaussian.at(25).byPosition, 0);
}

TEST(PFLX02, TheSecondLineFollowsTheCellAndMayBeMissing) {
  PeakBench bench(kXray, 2, {{9, 0, 0, 0.04}, {8, 0, 0}}, 160);
  // Stays fixed while the lines move, and lies beside the second one, where an error in its
  // movement shows most.
  const double x = bench.peak.centre.alpha2.value() + 0.2;
  bench.prepare();
  double dStar = bench.peak.centre.dStar;
  // The cell moves the second line k times as far as the first; byPosition moves both alike.
  const PeakValue value = bench.at(x);
  // byPosition already moves the second line once, so only the remaining k - 1 times its own
  // derivative is added.
  const double byCell =
      value.byPosition + (bench.peak.centre.alpha2ByPosition - 1) * value.bySecondLine;
  // The chain rule from position to d*: the position changes with 1/d^2, which is the square of
  // d*, and so with 2 d*.
  const double analytic = byCell * bench.peak.centre.byInverseDSquared * 2 * dStar;
  const auto moved = [&] {
    // Moves both lines to the angles of the changed d*; prepare() must follow before at() is asked
    // again.
    bench.placeAt(dStar);
    bench.prepare();
    return std::vector{bench.at(x).value};
  };
  EXPECT_TRUE(matchesDifferences({analytic}, dStar, 1e-8, moved, 1e-5));

  PeakBench last(kXray, 2, {{9, 0, 0, 0.04}, {8, 0, 0}}, 175);
  last.prepare();
  // So near 180 degrees the second line has no angle. The first then keeps the full area, and the
  // window ends at 175 + 0.6.
  EXPECT_NEAR(last.at(175).value, 1 / (0.2 * std::sqrt(kTwoPi)), 1e-6);
  EXPECT_NEAR(last.window().high, 175.6, 1e-6);
}

TEST(PICN05, FollowsTheDirectCalculationAndIsZeroBeyondItsTable) {
  const PeakCards cards = {{9, 0.2, 0.05}, {5, 0.4, 0.1}, {0, 0.01}, {0, 0.02}, {0, 0.6}};
  PeakBench direct(kNeutron, 5, cards, 47.3);
  PeakBench tabulated(kNeutron, 5, cards, 47.3);
  CapturedText terminal;
  // Only the concrete type offers buildTable, hence the cast. From here on this bench
  // interpolates, while the other keeps calculating directly.
  static_cast<PFCN05&>(*tabulated.shape).buildTable(tabulated.setting(), terminal);
  EXPECT_EQ(terminal.text, " Arranging peak interpolation...\n Done!\n");

  direct.prepare();
  tabulated.prepare();
  for (const double x : {direct.window().low, 47.1, 47.32, 47.8, direct.window().high}) {
    EXPECT_NEAR(tabulated.at(x).value, direct.at(x).value, 0.005);
    EXPECT_NEAR(tabulated.at(x).byPosition, direct.at(x).byPosition, 0.1);
    EXPECT_NEAR(tabulated.at(x).byParameter[4], direct.at(x).byParameter[4], 0.005);
  }
  EXPECT_EQ(tabulated.at(60).value, 0);

  // At a low angle the tail reaches much further below the peak than its widths do.
  const PeakCards trailing = {{9, 0.02, 0.005}, {5, 0.04, 0.01}, {0, 0.03}, {0, 0.07}, {0, 0.6}};
  PeakBench low(kNeutron, 5, trailing, 6);
  PeakBench lowTabulated(kNeutron, 5, trailing, 6);
  // The range is narrowed before the table is built from setting(). The points below include some
  // under this minimum, because the tail of a peak at 6 degrees reaches there.
  lowTabulated.instrument.minimum = 5;
  lowTabulated.instrument.maximum = 15;
  static_cast<PFCN05&>(*lowTabulated.shape).buildTable(lowTabulated.setting(), terminal);
  low.prepare();
  lowTabulated.prepare();
  const Window window = low.window();
  // Guards the comparison: all the points below must lie inside the window.
  ASSERT_LT(window.low, 2);
  for (const double x : {2.5, 3.0, 4.0, 5.0}) {
    // Makes sure there is a real tail to compare, so that agreement within 2 percent means
    // something.
    EXPECT_GT(low.at(x).value, 0.01) << x;
    EXPECT_NEAR(lowTabulated.at(x).value, low.at(x).value, 0.02 * low.at(x).value) << x;
  }
}

}  // namespace
}  // namespace talvex
