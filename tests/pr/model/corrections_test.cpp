/*
 * Checks the Lorentz-polarisation, preferred orientation, extinction and absorption corrections
 * against closed-form values, and each derivative they return against finite differences of the
 * factor's logarithm. Small lambdas compute a correction anew at each call, so a parameter shifted
 * through a reference takes effect at once. Crystals are built from card text, and absorption
 * tables are read from a file in a scratch folder, so the card and table readers are exercised on
 * the way.
 */
#include "pr/model/corrections.h"

#include <gmock/gmock.h>

#include <cmath>

#include "pr/setup/correction_cards.h"
#include "support/card_text.h"
#include "support/derivative_check.h"
#include "support/scratch_folder.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

/// Is `relative` the derivative of the logarithm of `factor()` with respect to `parameter`?
template <class Number, class Factor>
testing::AssertionResult isRelativeDerivative(double relative, Number& parameter, double step,
                                              Factor factor) {
  // The derivative of log f is f'/f, so one tolerance serves factors of any size. `factor` must
  // return a positive number and must read `parameter` at each call; a factor worked out
  // beforehand would show no change.
  return matchesDifferences(
      {relative}, parameter, step, [&] { return std::vector{std::log(factor())}; }, 1e-4);
}

// `lines` needs a C card for the cell and an S card for the space group. The symmetry is read
// first because RECIP takes it as an argument.
Crystal latticeOf(const std::string& lines) {
  ScriptedConsole console;
  const CardSection cards = sectionOf(lines);
  Crystal crystal;
  crystal.symmetry = SYMOP(cards, console.listing);
  crystal.cell = RECIP(cards, crystal.symmetry, console.listing);
  return crystal;
}

TEST(LorentzPolarisation, FollowsTheMonochromator) {
  MonochromatorParameters monochromator;
  // (1 + cos^2 60) / 2 over sin 60 sin 30.
  EXPECT_NEAR(TTHMLX(monochromator).at(60).factor, 0.625 / (std::sqrt(3.0) / 4), 1e-12);
  // The value 1 is what (1 + K cos^2 60) / (1 + K) gives for K = cos^2 90 = 0; the default angle
  // above fits K = 1, which gives 0.625.
  monochromator.twoTheta.value = 90;  // fully polarised
  EXPECT_NEAR(TTHMLX(monochromator).at(60).factor, 1 / (std::sqrt(3.0) / 4), 1e-12);
  // The sines in the divisor vanish at 0 and 180 degrees, and -1 is no scattering angle; the
  // factor must be exactly 0 there, not infinite or negative.
  for (const double angle : {-1.0, 0.0, 180.0})
    EXPECT_EQ(TTHMLX(monochromator).at(angle).factor, 0);

  // cos^2 is flat at both 0 and 90 degrees, so an angle between them is needed for a derivative
  // that is not zero.
  monochromator.twoTheta.value = 26.6F;
  EXPECT_TRUE(isRelativeDerivative(TTHMLX(monochromator).at(75).relativeDerivative,
                                   monochromator.twoTheta.value, 0.01,
                                   [&] { return TTHMLX(monochromator).at(75).factor; }));
}

TEST(PreferredOrientation, IsTheMeanOverTheEquivalents) {
  const Crystal cubic = latticeOf("C 4 4 4 90 90 90\nS GRUP 221");
  const Crystal hexagonal = latticeOf("C 3 3 5 90 90 120\nS GRUP 191");
  PreferredOrientation texture{.type = 1, .coefficient = {0.75F}};
  // The factor for one direction at angle t to the axis is (r^2 cos^2 t + sin^2 t / r)^(-3/2).
  // With r = 0.75 this is r^-3 = 2.370 along the axis and r^1.5 = 0.650 across it.
  const double along = std::pow(0.75, -3);
  const double across = std::pow(0.75, 1.5);
  EXPECT_NEAR(PREFOR::correction(texture, hexagonal, {0, 0, 2}).factor, along, 1e-6);
  EXPECT_NEAR(PREFOR::correction(texture, hexagonal, {2, 1, 0}).factor, across, 1e-6);
  // Of the six cubic equivalents of 200, two lie along the axis and four across it, so the mean is
  // (2.370 + 2 * 0.650) / 3 = 1.223.
  EXPECT_NEAR(PREFOR::correction(texture, cubic, {2, 0, 0}).factor, (along + 2 * across) / 3, 1e-6);
  // The six equivalents of 100 lie at 0, 60 and 120 degrees to it and to its opposite.
  texture.axis = {1, 0, 0};
  // cos^2 60 = 0.25 and sin^2 60 = 0.75. The last quotient is that sin^2 over the coefficient,
  // which happens to have the same value; the result is 1.140625^-1.5 = 0.821.
  const double at60 = std::pow(0.75 * 0.75 * 0.25 + 0.75 / 0.75, -1.5);
  EXPECT_NEAR(PREFOR::correction(texture, hexagonal, {1, 0, 0}).factor, (along + 2 * at60) / 3,
              1e-6);

  // Below, at and above 1. At 1 the factor is 1 for every direction, yet its derivative need not
  // vanish.
  for (const Real coefficient : {0.75F, 1.0F, 1.4F}) {
    texture.coefficient.value = coefficient;
    const auto correction = [&] { return PREFOR::correction(texture, hexagonal, {2, 1, 1}); };
    EXPECT_TRUE(isRelativeDerivative(correction().relativeDerivative, texture.coefficient.value,
                                     1e-3, [&] { return correction().factor; }));
  }
  // The coefficient is still 1.4 and the axis 1 0 0, for which type 1 would give 1.4^1.5 = 1.66
  // here; type 2 must leave the intensity alone.
  texture.type = 2;
  EXPECT_EQ(PREFOR::correction(texture, hexagonal, {0, 0, 2}).factor, 1);
}

TEST(Extinction, WeakensStrongNeutronReflections) {
  ExtinctionCorrection extinction{.type = 1, .coefficient = {10}};
  double modulus = 8;
  // Holds `extinction` and `modulus` by reference, so that the two derivative checks can each move
  // one of them and see the factor follow.
  const auto correction = [&](SourceType source = SourceType::kTimeOfFlight) {
    return EXCRPR::correction(extinction, source, 2, 1 / 160.0, modulus);
  };
  EXPECT_NEAR(correction().factor, 0.8, 1e-12);  // x = 0.75
  // Same coefficient and modulus: the source alone switches the correction off.
  EXPECT_EQ(correction(SourceType::kLabXray).factor, 1);
  const auto factor = [&] { return correction().factor; };
  EXPECT_TRUE(isRelativeDerivative(correction().relativeDerivative, extinction.coefficient.value,
                                   0.01, factor));
  EXPECT_TRUE(isRelativeDerivative(correction().relativeByModulus, modulus, 0.01, factor));
}

TEST(Absorption, FormulaIsTheMeanTransmissionOfASlab) {
  ScriptedConsole console;
  AbsorptionCorrection absorption;
  absorption.type = AbsorptionCorrection::Type::kFormula;
  PeakCentre centre;
  centre.wavelength = 2;
  const auto correction = [&] {
    return ABCRPR::correction(absorption, SourceType::kNeutron, centre, console.terminal);
  };
  // On both sides of the change from the series to the exponential.
  for (const Real a : {0.0002F, 0.0004F, 0.25F}) {
    // With both coefficients equal to a and a wavelength of 2 the exponent is 6a: 0.0012, 0.0024
    // and 1.5 for the three values. The last gives (1 - e^-1.5) / 1.5 = 0.518. expm1 keeps the
    // expected value exact where 1 - exp would lose digits.
    absorption.coefficients[0].value = absorption.coefficients[1].value = a;
    EXPECT_NEAR(correction().factor, -std::expm1(-6.0 * a) / (6.0 * a), 1e-9);
    for (const int i : {0, 1}) {
      // One coefficient moves while the other stays. The step is a fiftieth of a, since a fixed
      // one such as 0.01 would carry the smallest coefficient far below zero.
      EXPECT_TRUE(isRelativeDerivative(correction().relativeDerivatives[i],
                                       absorption.coefficients[i].value, a / 50,
                                       [&] { return correction().factor; }));
    }
  }
}

// Reads `contents` as an absorption table through the same path as a run: the scripted answer
// names the file, and the L ABSC 2 card asks for it. The folder, console and file table are gone
// on return, so the result must hold the table itself.
AbsorptionCorrection absorptionTable(const std::string& contents) {
  const ScratchFolder folder;
  writeFile("table.abc", contents);
  ScriptedConsole console("table\n");
  FileTable files(console.listing);
  CardStore store;
  store.sourceLevel = sectionOf("L ABSC 2");
  AbsorptionCorrection absorption;
  ABCRPR::read(walkLCards(store, 1, console.listing).sourceLevel[0], absorption, files,
               console.listing);
  return absorption;
}

TEST(Absorption, TableIsReadInColumnsAndInterpolated) {
  // Columns are 10 wide, and a number without a point has four decimals understood: 30000 is 3.0
  // and 7000 is 0.7. The blank line is passed over, leaving points at 1, 3 and 43.
  const AbsorptionCorrection absorption =
      absorptionTable("    1.0000    0.9000\n     30000      7000\n\n   43.0000    0.3000\n");
  ScriptedConsole console;
  const auto factor = [&](SourceType source, double wavelength, double position) {
    PeakCentre centre;
    centre.wavelength = wavelength;
    centre.position = position;
    return ABCRPR::correction(absorption, source, centre, console.terminal).factor;
  };
  // Time of flight looks up the wavelength: 2 is midway between 1 and 3, giving (0.9 + 0.7) / 2 =
  // 0.8. The other source looks up the position: 23 is midway between 3 and 43, giving 0.5.
  EXPECT_NEAR(factor(SourceType::kTimeOfFlight, 2, 23), 0.8, 1e-6);
  EXPECT_EQ(console.shown(), "    2.0000\n    2.0000    0.8000\n");
  EXPECT_NEAR(factor(SourceType::kNeutron, 2, 23), 0.5, 1e-6);
  // The last point itself is still within the table; 44 is past it, and 0.5 lies before the first.
  EXPECT_NEAR(factor(SourceType::kNeutron, 2, 43), 0.3, 1e-6);
  EXPECT_THAT(stopMessage([&] { factor(SourceType::kNeutron, 2, 0.5); }), HasSubstr("at start of"));
  EXPECT_THAT(stopMessage([&] { factor(SourceType::kNeutron, 2, 44); }), HasSubstr("at end of"));
}

TEST(Absorption, FaultyTablesStopTheRun) {
  std::string tooLong;
  // 201 ascending rows in proper columns, so that their number is the only thing to stop at.
  for (int i = 100; i <= 300; ++i) tooLong += "  " + std::to_string(i) + ".0000    0.5000\n";
  // In the second case both numbers fall within the first ten columns. In the third the abscissa
  // repeats, which counts as not ascending.
  const std::pair<std::string, std::string> cases[] = {
      {tooLong, "Too many absorption corrections supplied"},
      {"1.0 0.9\n", "cannot read two numbers of 10 columns each in line 1 of table.abc"},
      {"    2.0000    0.9000\n    2.0000    0.8000\n", "do not ascend in line 2"},
  };
  for (const auto& test : cases) {
    EXPECT_THAT(stopMessage([&] { absorptionTable(test.first); }), HasSubstr(test.second));
  }
}

}  // namespace
}  // namespace talvex
