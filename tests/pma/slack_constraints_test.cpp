#include <gmock/gmock.h>

#include <sstream>

#include "support/profile_differences.h"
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

/// The words of the first line of `text` that starts with `start`.
std::vector<std::string> wordsOfLine(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(start)) continue;
    std::istringstream words(line);
    std::vector<std::string> result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
  }
  ADD_FAILURE() << "no line starts with \"" << start << "\"";
  return {};
}

/// The inverse of a small symmetric positive definite matrix, by Gauss-Jordan elimination.
std::vector<std::vector<double>> inverseOf(std::vector<std::vector<double>> a) {
  const std::size_t n = a.size();
  std::vector<std::vector<double>> b(n, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i) b[i][i] = 1;
  for (std::size_t k = 0; k < n; ++k) {
    const double pivot = a[k][k];
    for (std::size_t j = 0; j < n; ++j) {
      a[k][j] /= pivot;
      b[k][j] /= pivot;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double factor = a[i][k];
      for (std::size_t j = 0; j < n; ++j) {
        a[i][j] -= factor * a[k][j];
        b[i][j] -= factor * b[k][j];
      }
    }
  }
  return b;
}

TEST_F(SlackConstraints, CellEsdsAreThoseOfLeastSquaresOfTheCountsAndTheBondTogether) {
  // At the converged point the Jacobian of the weighted counts comes from central differences of
  // calculate-only profiles, and that of the bond from its length sqrt(2) x a; their normal
  // matrix, times chi squared worked from the same residuals, gives the covariances of SCAL, a, c
  // and O X, to compare with the esds of the sides on the new C SD card.
  const double bondLength = 1.95;
  const double bondEsd = 0.002;
  simulateCounts(kNeutronSource + kRutile);
  std::vector<double> observed;
  std::vector<double> weights;
  {
    std::istringstream counts(readFile("s1.dat"));
    for (double x, count, esd; counts >> x >> count >> esd;) {
      observed.push_back(count);
      weights.push_back(1 / (esd * esd));
    }
  }
  // With x1 the factor 4 is not used, and chi squared is that of the bond alone.
  for (const std::string slack : {"L SLAK 30\n", "L SLAK 31 4\n"}) {
    SCOPED_TRACE(slack);
    const bool constraintsOnly = slack == "L SLAK 31 4\n";
    const std::string cards = kNeutronSource + "L VARY SCAL\n" + slack +
                              replaced(kRutile, "90 90 90\n", "90 90 90\nC SD 0.001 0 0.001\n") +
                              "L VARY ALL CELL O X\nL BOND B1 TI O " + std::to_string(bondLength) +
                              " " + std::to_string(bondEsd) + "\n";
    const WholeRun run = runTalvex(withInstructions(cards, "I NCYC 8 PRIN 0"));
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string converged = readFile("run.kdn");
    const std::vector<std::string> cell = wordsOfLine(converged, "C  ");
    const std::vector<std::string> esds = wordsOfLine(converged, "C SD");
    const std::vector<std::string> oxygen = wordsOfLine(converged, "A O ");
    const std::vector<std::string> scale = wordsOfLine(converged, "L SCAL");
    ASSERT_TRUE(cell.size() >= 4 && esds.size() >= 5 && oxygen.size() >= 3 && scale.size() >= 3);
    const double a = std::stod(cell[1]);
    const double x = std::stod(oxygen[2]);

    // Each number stands for every parameter that symmetry ties to it: b = a, y = x.
    const struct {
      std::string text;
      double step;
    } numbers[] = {{scale[2], 1}, {cell[1], 2e-4}, {cell[3], 2e-4}, {oxygen[2], 2e-5}};
    std::vector<std::vector<double>> columns;
    for (const auto& number : numbers) {
      const double value = std::stod(number.text);
      const std::vector<double> above = profileWith(converged, number.text, value + number.step);
      const std::vector<double> below = profileWith(converged, number.text, value - number.step);
      ASSERT_EQ(above.size(), weights.size());
      ASSERT_EQ(below.size(), weights.size());
      std::vector<double> column;
      for (std::size_t i = 0; i < above.size(); ++i) {
        column.push_back((above[i] - below[i]) / (2 * number.step));
      }
      columns.push_back(column);
    }
    const std::vector<double> calculated = profileWith(converged, scale[2], std::stod(scale[2]));
    double countSquares = 0;
    for (std::size_t i = 0; i < calculated.size(); ++i) {
      countSquares += weights[i] * std::pow(observed[i] - calculated[i], 2);
    }

    const double bondWeight = 1 / (bondEsd * bondEsd);
    const double bondResidual = std::sqrt(2.0) * x * a - bondLength;
    const std::vector<double> bondRow = {0, std::sqrt(2.0) * x, 0, std::sqrt(2.0) * a};
    std::vector<std::vector<double>> normal(4, std::vector<double>(4));
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) {
        for (std::size_t i = 0; i < weights.size(); ++i) {
          normal[j][k] += weights[i] * columns[j][i] * columns[k][i];
        }
        normal[j][k] += bondWeight * bondRow[j] * bondRow[k];
      }
    }
    const double bondSquares = std::pow(bondResidual / bondEsd, 2);
    const double chiSquared =
        constraintsOnly ? bondSquares
                        : (countSquares + bondSquares) / (static_cast<double>(weights.size()) - 3);
    const std::vector<std::vector<double>> covariance = inverseOf(normal);
    const double esdOfA = std::sqrt(chiSquared * covariance[1][1]);
    const double esdOfC = std::sqrt(chiSquared * covariance[2][2]);
    // The card has six decimals.
    EXPECT_NEAR(std::stod(esds[2]), esdOfA, 0.02 * esdOfA + 1e-6);
    EXPECT_NEAR(std::stod(esds[3]), esdOfA, 0.02 * esdOfA + 1e-6);
    EXPECT_NEAR(std::stod(esds[4]), esdOfC, 0.02 * esdOfC + 1e-6);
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
