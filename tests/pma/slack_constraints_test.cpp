#include <gmock/gmock.h>

#include <sstream>

#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using namespace sample;
using testing::HasSubstr;

class SlackConstraints : public testing::Test {
  const ScratchFolder folder_;
};

/// The counts have Ti-O at 1.9816; the constraint asks for 1.95, through an image of the oxygen.
const std::string kTightBond = R"(L VARY O X
L ATOM OX O -0.305 -0.305 0
L BOND B1 TI OX 1.95 0.00002
)";
const double kConstrainedX = 1.95 / (4.594 * std::sqrt(2));

double numberAfter(const std::string& text, const std::string& words) {
  return std::stod(text.substr(text.rfind(words) + words.size(), 12));
}

TEST_F(SlackConstraints, TightBondOfTheSecondPhaseHoldsAndTheRunRestarts) {
  const std::string cards =
      kNeutronSource + kPericlase + "L SLAK 30\nL ATOM M2 MG 0.5 0.5 0.\n" + kRutile + kTightBond;
  simulateCounts(cards);
  const WholeRun run = runTalvex(withInstructions(cards, "I NCYC 6 PRIN 0 PVAL 2 PRSK 3"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(refinedValue("O X", 2).value, kConstrainedX, 2e-5);
  EXPECT_THAT(run.listing, HasSubstr(" B1      1.9500    1.9816"));
  EXPECT_THAT(run.listing, HasSubstr(" B1      1.9500    1.9500"));

  const std::string renewed = readFile("run.kdn");
  EXPECT_THAT(renewed, HasSubstr("L ATOM  M2   MG "));
  const WholeRun again = runTalvex(withInstructions(renewed, "I NCYC 0 PRIN 0 PRSK 1"));
  ASSERT_EQ(again.status, 0) << again.screen;
  EXPECT_THAT(again.listing, HasSubstr(" B1      1.9500    1.9500"));
}

TEST_F(SlackConstraints, EsdsUseTheCombinedChiSquaredWhicheverPhaseIsConstrained) {
  // The bond cannot move and is 30 esds out, so it adds 900 to the sum of the 901 points.
  const std::string rutile = kRutile + "L BOND B1 TI O 1.95156 0.001\n";
  const std::string source =
      withInstructions(kNeutronSource, "I NCYC 1 PRIN 0 PVAL 2") + "L VARY SCAL\nL SLAK 30\n";
  simulateCounts(source + kRutile + kPericlase);
  const double plainChiSquared = runTalvex(source + kRutile + kPericlase).total("Chi^2");
  const double plainEsd = refinedValue("SCAL").esd;

  for (const std::string& phases : {rutile + kPericlase, kPericlase + rutile}) {
    const WholeRun run = runTalvex(source + phases);
    ASSERT_EQ(run.status, 0) << run.screen;
    const double combined = (900 * plainChiSquared + 900) / 901;
    EXPECT_NEAR(numberAfter(run.listing, "all slack constraints = "), combined, 0.02);
    EXPECT_NEAR(refinedValue("SCAL").esd / plainEsd, std::sqrt(combined / plainChiSquared), 0.01);
  }
}

TEST_F(SlackConstraints, CellEsdsTakeTheSameChiSquaredAsTheProducts) {
  // The bond pulls 30 of its esds against the counts. In a tetragonal cell a = 1 / sqrt(A*) and
  // c = 1 / sqrt(C*), so the esds of the sides follow from those of the products in the .val file,
  // which carry the chi squared of the profile and the constraints together.
  simulateCounts(kNeutronSource + kRutile);
  for (const std::string slack : {"L SLAK 30\n", "L SLAK 30 4\n"}) {
    const std::string cards = kNeutronSource + "L VARY SCAL\n" + slack +
                              replaced(kRutile, "90 90 90\n", "90 90 90\nC SD 0.001 0 0.001\n") +
                              "L VARY ALL CELL O X\nL BOND B1 TI O 1.95 0.001\n";
    const WholeRun run = runTalvex(withInstructions(cards, "I NCYC 3 PRIN 0 PVAL 2"));
    ASSERT_EQ(run.status, 0) << run.screen;
    std::istringstream lines(readFile("run.kdn"));
    std::vector<double> sides, esds;
    for (std::string line; std::getline(lines, line);) {
      const bool isEsds = line.starts_with("C SD ");
      if (!isEsds && !line.starts_with("C ")) continue;
      std::istringstream numbers(line.substr(isEsds ? 5 : 2));
      for (double number; numbers >> number;) (isEsds ? esds : sides).push_back(number);
    }
    ASSERT_EQ(esds.size(), 6U) << slack;
    const auto sideEsd = [&](const std::string& product, double side) {
      return std::pow(side, 3) / 2 * refinedValue(product).esd;
    };
    EXPECT_NEAR(esds[0], sideEsd("A*", sides[0]), 0.02 * esds[0]) << slack;
    EXPECT_EQ(esds[1], esds[0]) << slack;
    EXPECT_NEAR(esds[2], sideEsd("C*", sides[2]), 0.02 * esds[2]) << slack;
  }
}

TEST_F(SlackConstraints, ConstraintsOnlyNeedNoScatteringFactors) {
  simulateCounts(kNeutronSource + kRutile);
  const std::string cards = kNeutronSource + kRutileLattice +
                            "A TI 0 0 0 0.4\nA O 0.305 0.305 0 0.6\nL REFI RIET\n" + kGaussianPeak +
                            kTightBond;
  const WholeRun run = runTalvex(cards + "L SLAK 31\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(refinedValue("O X").value, kConstrainedX, 1e-5);
  EXPECT_FALSE(run.listed("conventional obs and all"));
  EXPECT_TRUE(runTalvex(cards + "L SLAK 30\n").said("No cards labelled F read"));
}

TEST_F(SlackConstraints, NeedTheirOptions) {
  const WholeRun run = runTalvex(kNeutronSource + kRutile + kTightBond);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.said("need card L SLAK"));
}

}  // namespace
}  // namespace talvex
