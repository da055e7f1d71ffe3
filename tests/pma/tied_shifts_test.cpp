#include <gmock/gmock.h>

#include <cmath>
#include <map>
#include <sstream>

#include "support/sample_cards.h"
#include "support/whole_run.h"

// Parameters tied by strict constraints, refined from simulated counts: what limits do to them, and
// the esds of those that follow others.
namespace talvex {
namespace {

using namespace sample;

class TiedShifts : public testing::Test {
  const ScratchFolder folder_;
};

/// The numbers of the first card in the new crystal data file that begins so.
std::vector<double> newCardNumbers(const std::string& start) {
  std::istringstream lines(readFile("run.kdn"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(start)) continue;
    std::istringstream fields(line.substr(start.size()));
    std::vector<double> numbers;
    for (std::string field; fields >> field;) {
      if (field.find_first_not_of("0123456789.-") == std::string::npos) {
        numbers.push_back(std::stod(field));
      }
    }
    return numbers;
  }
  return {};
}

TEST_F(TiedShifts, ALimitHoldsEveryParameterTiedToTheOneAtTheLimit) {
  // The counts want O at x = y = 0.305 and both sites full; the limits stand in the way.
  const std::string truth = kNeutronSource + "L VARY SCAL\n" +
                            replaced(kRutile, "0.4\nA O", "0.4 1\nA O") +
                            "L VARY O X TI SITE O SITE\nL RELA 2 1 TI SITE 1 O SITE\n";
  simulateCounts(truth, Noise::kNone);
  const std::string start =
      replaced(replaced(truth, "0.4 1", "0.4 0.95"), "0.305 0.305 0 0.6", "0.295 0.295 0 0.6 1.05");
  const struct {
    std::string limits;
    double x, titanium, oxygen;
  } cases[] = {
      // O X follows O Y, the basic variable of the site.
      {"L FUDG O X LE 0.303 TI SITE LE 0.97", 0.303, 0.97, 1.03},
      {"L FUDG O Y LE 0.303 O SITE GE 1.01", 0.303, 0.99, 1.01},
      // A limit that the refinement does not reach changes nothing.
      {"L FUDG O X LE 0.31 TI SITE LE 1.2 O SITE GE 0.5", 0.305, 1, 1},
      // A parameter that starts beyond its limit is brought to it, and its ties with it.
      {"L FUDG O X GE 0.297 LE 0.2975 TI SITE GE 0.3 LE 0.9", 0.2975, 0.9, 1.1},
  };
  for (const auto& [limits, x, titanium, oxygen] : cases) {
    ASSERT_EQ(runTalvex(start + limits + '\n').status, 0) << limits;
    EXPECT_NEAR(refinedValue("O X").value, x, 2e-6) << limits;
    EXPECT_EQ(refinedValue("O X").value, refinedValue("O Y").value) << limits;
    EXPECT_NEAR(refinedValue("TI SITE").value, titanium, 2e-6) << limits;
    EXPECT_NEAR(refinedValue("O SITE").value, oxygen, 2e-6) << limits;
    EXPECT_NEAR(refinedValue("TI SITE").value + refinedValue("O SITE").value, 2, 2e-6) << limits;
    const std::vector<double> oxygenCard = newCardNumbers("A O ");
    ASSERT_GE(oxygenCard.size(), 2U) << limits;
    EXPECT_NEAR(oxygenCard[0], x, 1e-5) << limits;
    EXPECT_EQ(oxygenCard[0], oxygenCard[1]) << limits;
  }
}

TEST_F(TiedShifts, ARunAtALimitEndsWhereLeastSquaresWithTheParameterHeldThereEnds) {
  // The counts want O ITF at 0.6 and O X at 0.305; each limit holds one of them back. The answer
  // is that of a run in which the cards hold it at the limit and the rest are refined, however
  // much they correlate with it (SCAL with O ITF by 0.9).
  const std::string truth = kNeutronSource + "L VARY SCAL\n" + kRutile;
  simulateCounts(truth);
  const std::string free = "L VARY O X TI ITF O ITF\n";
  const struct {
    std::string limit, held, free;
  } cases[] = {
      {"L FUDG O ITF LE 0.5", "0.305 0.305 0 0.5", "L VARY O X TI ITF\n"},
      {"L FUDG O X GE 0.307", "0.307 0.307 0 0.6", "L VARY TI ITF O ITF\n"},
  };
  for (const auto& each : cases) {
    runTalvex(withInstructions(replaced(truth, "0.305 0.305 0 0.6", each.held) + each.free,
                               "I NCYC 12 PRIN 0 PVAL 2"));
    std::map<std::string, RefinedValue> held;
    for (const char* name : {"SCAL", "O X", "TI ITF", "O ITF"}) held[name] = refinedValue(name);
    const WholeRun run =
        runTalvex(withInstructions(truth + free + each.limit + "\n", "I NCYC 12 PRIN 0 PVAL 2"));
    ASSERT_EQ(run.status, 0) << run.screen;
    for (const auto& [name, expected] : held) {
      if (std::isnan(expected.value)) continue;
      EXPECT_NEAR(refinedValue(name).value, expected.value, 0.02 * expected.esd)
          << each.limit << ": " << name;
    }
  }
}

TEST_F(TiedShifts, LimitsThatCannotAllHoldKeepTheFirstAndTheListingNamesTheOther) {
  // The two sites sum to 2, so TI SITE at 1.2 or more leaves O SITE at 0.8 or less.
  const std::string truth = kNeutronSource + "L VARY SCAL\n" +
                            replaced(kRutile, "0.4\nA O", "0.4 1\nA O") +
                            "L VARY TI SITE O SITE\nL RELA 2 1 TI SITE 1 O SITE\n";
  simulateCounts(truth, Noise::kNone);
  const std::string start =
      replaced(replaced(truth, "0.4 1", "0.4 0.95"), "0.305 0.305 0 0.6", "0.305 0.305 0 0.6 1.05");
  const WholeRun run = runTalvex(start + "L FUDG TI SITE GE 1.2 O SITE GE 0.95\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(refinedValue("TI SITE").value, 1.2, 2e-6);
  EXPECT_NEAR(refinedValue("O SITE").value, 0.8, 2e-6);
  EXPECT_TRUE(run.listed(" WARNING ** the L FUDG limits cannot all hold: those of O    SITE"));
}

/// Strontium titanate with its three temperature factors summed to a constant. The atom of the
/// lowest number follows the other two.
std::string titanate(const std::string& atoms) {
  return kNeutronSource + "L VARY SCAL\n**\nN Strontium titanate\nC 3.905 3.905 3.905 90 90 90\n" +
         "S GRUP 221\n" + atoms + "F SR 1 0.702\nF TI 1 -0.3438\nF O 1 0.5803\nL REFI RIET\n" +
         kGaussianPeak + "L VARY ALL ITF\nL RELA 2 1 SR ITF 1 TI ITF 1 O ITF\n";
}

TEST_F(TiedShifts, TheEsdOfADependentParameterAllowsForTheCorrelationOfItsTerms) {
  const std::string strontium = "A SR 0 0 0 0.6\nA SD SR 0 0 0 0.1\n";
  const std::string titanium = "A TI 0.5 0.5 0.5 0.4\nA SD TI 0 0 0 0.1\n";
  const std::string oxygen = "A O 0.5 0.5 0 0.7\nA SD O 0 0 0 0.1\n";
  simulateCounts(titanate(strontium + titanium + oxygen));
  const auto start = [](std::string atoms) {
    return replaced(replaced(titanate(atoms), "SR 0 0 0 0.6", "SR 0 0 0 0.5"), "0.5 0.4",
                    "0.5 0.5");
  };
  // The same fit in two sets of basic variables: the esd of a parameter that follows the others in
  // one must be the esd that the inverse matrix gives it when it is basic in the other.
  std::map<std::string, std::vector<RefinedValue>> byParametrization;
  for (const std::string& atoms : {strontium + titanium + oxygen, titanium + oxygen + strontium}) {
    ASSERT_EQ(runTalvex(start(atoms)).status, 0);
    for (const char* name : {"SR", "TI", "O"}) {
      const RefinedValue value = refinedValue(std::string(name) + " ITF");
      byParametrization[name].push_back(value);
      // x, y, z and B of the A SD card.
      const std::vector<double> esds = newCardNumbers("A SD " + std::string(name) + " ");
      ASSERT_GE(esds.size(), 4U) << name;
      EXPECT_NEAR(esds[3], value.esd, 1e-5) << name;
    }
    EXPECT_NEAR(byParametrization["SR"].back().value + byParametrization["TI"].back().value +
                    byParametrization["O"].back().value,
                1.7, 1e-5);
  }
  for (const auto& [name, values] : byParametrization) {
    EXPECT_NEAR(values[0].value, values[1].value, 1e-4) << name;
    EXPECT_NEAR(values[0].esd / values[1].esd, 1, 0.002) << name;
  }
}

}  // namespace
}  // namespace talvex
