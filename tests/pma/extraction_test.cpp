#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <numbers>

#include "lib/numerics/real.h"
#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using namespace sample;
using testing::HasSubstr;

const std::string kSource = replaced(kNeutronSource, "RTYP 3", "RTYP 2");

double inverseDSquared(double h, double k, double l) {
  return (h * h + k * k) / (4.594 * 4.594) + l * l / (2.959 * 2.959);
}

/// |F|^2 of rutile as the sample cards describe it, summed over the six atoms of its cell.
double rutileIntensity(int h, int k, int l) {
  constexpr double kTurn = 2 * std::numbers::pi;
  const double sSquared = inverseDSquared(h, k, l) / 4;
  const double centred = (h + k + l) % 2 == 0 ? 1 : -1;
  const double oxygen =
      2 * (std::cos(kTurn * 0.305 * (h + k)) + centred * std::cos(kTurn * 0.305 * (h - k)));
  return std::pow(-0.3438 * (1 + centred) * std::exp(-0.4 * sSquared) +
                      0.5803 * oxygen * std::exp(-0.6 * sSquared),
                  2);
}

/// The numbers on each line of a reflection file.
std::vector<std::vector<double>> reflectionsOf(int phase, int source = 1) {
  std::vector<std::vector<double>> reflections;
  std::istringstream lines(
      readFile("p" + std::to_string(phase) + "s" + std::to_string(source) + ".hkl"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    reflections.emplace_back(std::istream_iterator<double>(numbers),
                             std::istream_iterator<double>());
  }
  return reflections;
}

void expectRutileIntensities(int phase, int source = 1) {
  const auto reflections = reflectionsOf(phase, source);
  ASSERT_GE(reflections.size(), 10);
  for (const std::vector<double>& r : reflections) {
    const double truth = rutileIntensity(std::lround(r[0]), std::lround(r[1]), std::lround(r[2]));
    EXPECT_NEAR(r.at(3), truth, 0.01 * truth + 0.01) << r[0] << r[1] << r[2];
  }
}

/// The variances that "SIGM 49 0.03 0 0.03" gives.
void expectRisingWidths(int phase) {
  for (const std::vector<double>& r : reflectionsOf(phase)) {
    const double sineSquared = 1.9 * 1.9 * inverseDSquared(r[0], r[1], r[2]) / 4;
    EXPECT_NEAR(r.at(5), 0.03 / (1 - sineSquared), 0.001) << r[0] << r[1] << r[2];
  }
}

class Extraction : public testing::Test {
  const ScratchFolder folder_;
};

enum class Company { kAlone, kBeforeAStructure, kAfterAStructure };

struct Case {
  std::string type;
  std::string varied;
  Company company;
};

class EveryType : public Extraction, public testing::WithParamInterface<Case> {};

TEST_P(EveryType, RecoversWhatWasSimulatedAndContinuesFromItsOwnFiles) {
  const Case& test = GetParam();
  const auto withCompany = [&test](const std::string& phase, const std::string& other) {
    if (test.company == Company::kAlone) return phase;
    return test.company == Company::kBeforeAStructure ? phase + other : other + phase;
  };
  const int phase = test.company == Company::kAfterAStructure ? 2 : 1;
  const bool ownWidths = test.varied.find("SIGS") != std::string::npos;
  // Widths that rise with the angle, which the constant on the cards to be refined cannot follow.
  const std::string truePeak = ownWidths ? "SIGM 49 0.03 0 0.03" : "SIGM 49 0 0 0.04";
  simulateCounts(kSource + withCompany(replaced(kRutile, "SIGM 49 0 0 0.04", truePeak), kPericlase),
                 Noise::kNone);

  const std::string extracted = kRutileLattice + (test.type == "SAPS" ? kRutileAtoms : "") +
                                "L REFI " + test.type + "\n" + kGaussianPeak + test.varied;
  const std::string start = replaced(kSource, "BACK 2 200", "BACK 2 199") + "L VARY BACK 1\n" +
                            withCompany(extracted, kPericlase + "L VARY MG ITF\n");
  const WholeRun run = runTalvex(withInstructions(start, "I NCYC 150 PRIN 0 PVAL 2"));
  ASSERT_EQ(run.status, 0) << run.screen;
  // The map that keeps a width positive leaves it a few parts in a thousand too large.
  EXPECT_LT(run.total("R_wp"), ownWidths ? 0.15 : 0.05);
  EXPECT_NEAR(refinedValue("BACK 1").value, 200, 0.05);
  if (test.type != "SAPS") expectRutileIntensities(phase);
  if (ownWidths) expectRisingWidths(phase);

  const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PRIN 0"));
  ASSERT_EQ(again.status, 0) << again.screen;
  EXPECT_LT(again.total("R_wp"), 0.2);
  if (test.type != "SAPS") expectRutileIntensities(phase);
}

std::vector<Case> everyCase() {
  std::vector<Case> cases = {{"DILS", "", Company::kAlone}};
  for (const Company company :
       {Company::kAlone, Company::kBeforeAStructure, Company::kAfterAStructure}) {
    cases.push_back({"LEBI", "", company});
    cases.push_back({"CAIL", "L VARY ALL INTS\n", company});
    cases.push_back({"APES", "L VARY ALL INTS ALL SIGS\n", company});
    cases.push_back({"SAPS", "L VARY ALL SIGS\n", company});
  }
  return cases;
}

void PrintTo(const Case& test, std::ostream* stream) {
  *stream << test.type << std::array{"", " first", " second"}[static_cast<int>(test.company)];
}

INSTANTIATE_TEST_SUITE_P(Extraction, EveryType, testing::ValuesIn(everyCase()));

std::string rutileAs(const std::string& type) {
  return kSource + kRutileLattice + "L REFI " + type + "\n" + kGaussianPeak;
}

TEST_F(Extraction, OneCycleOfCailFindsTheIntensitiesAndZeroKeepsItsDerivative) {
  simulateCounts(kSource + kRutile, Noise::kNone);
  const std::string cards = withInstructions(rutileAs("CAIL"), "I NCYC 1") + "L VARY ALL INTS\n";
  ASSERT_EQ(runTalvex(cards).status, 0);
  expectRutileIntensities(1);
  ASSERT_EQ(runTalvex(withInstructions(cards, "I NCYC 2") + "L FUDG INTS 1 LE 0\n").status, 0);
  EXPECT_FALSE(readFile("run.lis").find("zero diagonal") != std::string::npos);
}

// A structure refined with each reflection's own width, from a start at which the first cycles
// ask some widths to fall far below zero. A cycle may take a width down by a factor of 4 at most,
// so that each keeps derivatives from which it comes back; the run then ends where one started at
// the simulated structure ends, at the width and z that were simulated.
TEST_F(Extraction, WidthsThatAreAskedToFallBelowZeroComeBack) {
  const std::string cards = R"(I NCYC 30 PRIN 0 PVAL 2
L SORC CN
L PKCN TYPE 1
L WVLN 1.5
L RTYP 3 12 70 0.05
L ZERO 0
L BACK 2 100
L SCAL 500
**
N Three atoms
C 4.00 4.08 5.50 90 90 90
S GRUP P M M M
A A 0 0 0 0.5
A B 0.5 0.5 0.5 0.5
A C 0 0 0.30 0.5
F A 1 0.50
F B 1 0.70
F C 1 0.60
L PKFN TYPE 1
L PKFN SIGM 36 0.01 -0.01 0.01
)";
  simulateCounts(cards + "L REFI RIET\n");
  const std::string saps = cards + "L REFI SAPS\nL VARY ALL SIGS C Z\n";
  const WholeRun atTruth = runTalvex(saps);
  ASSERT_EQ(atTruth.status, 0) << atTruth.screen;
  const RefinedValue expected = refinedValue("C Z");

  const WholeRun run = runTalvex(replaced(saps, "C 0 0 0.30", "C 0 0 0.28"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_FALSE(run.listed("zero diagonal"));
  EXPECT_NEAR(run.total("R_wp"), atTruth.total("R_wp"), 0.002);
  const RefinedValue z = refinedValue("C Z");
  EXPECT_NEAR(z.value, expected.value, 0.05 * expected.esd);
  EXPECT_NEAR(z.value, 0.30, 3 * z.esd);
  EXPECT_NEAR(z.esd, expected.esd, 0.01 * expected.esd);
  // The variance that the cards give, U tan^2 + V tan + W, is that of every simulated peak.
  const auto reflections = reflectionsOf(1);
  ASSERT_GE(reflections.size(), 30);
  for (const std::vector<double>& r : reflections) {
    const double d = 1 / std::sqrt(square(r[0] / 4.00) + square(r[1] / 4.08) + square(r[2] / 5.50));
    const double tangent = std::tan(std::asin(1.5 / (2 * d)));
    const double simulated = 0.01 * tangent * tangent - 0.01 * tangent + 0.01;
    EXPECT_NEAR(r.at(5), simulated, std::max(4 * r.at(6), 0.1 * simulated)) << r[0] << r[1] << r[2];
    EXPECT_GT(r.at(5), 0.2 * simulated) << r[0] << r[1] << r[2];
  }
}

TEST_F(Extraction, PrintingChangesNoResult) {
  simulateCounts(kSource + kRutile);
  for (const std::string type : {"LEBI", "CAIL", "DILS"}) {
    const std::string cards = rutileAs(type) + "L VARY ALL CELL\n";
    runTalvex(withInstructions(cards, "I NCYC 4 PRIN 0"));
    const std::string quiet = readFile("p1s1.hkl");
    const WholeRun loud =
        runTalvex(withInstructions(cards, "I NCYC 4 PRIN 4 PRFC 4 PRPR 4 PDER 4 PRFO 4 PVAL 4"));
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(readFile("p1s1.hkl"), quiet) << type;
  }
}

TEST_F(Extraction, MoreCyclesAreOfferedBeforeTheLast) {
  simulateCounts(kSource + kRutile);
  writeFile("run.kdf", withInstructions(rutileAs("LEBI"), "I NCYC 3 CYC1 5 PRIN 0"));
  std::istringstream keyboard("a\nrun\ns1\n yes\n2\nn\na\na\n");
  std::ostringstream screen;
  ASSERT_EQ(TALVEX(keyboard, screen), 0) << screen.str();
  EXPECT_THAT(screen.str(), HasSubstr("converged, continuing for ints"));
  EXPECT_THAT(screen.str(),
              HasSubstr(" More cycles (Y/N)? How many more?  >>> Starting cycle    7"));
  EXPECT_THAT(screen.str(), HasSubstr(" More cycles (Y/N)? >>> Starting cycle    9"));
  EXPECT_THAT(readFile("a.kdn"), HasSubstr("CYC1 10 "));
}

TEST_F(Extraction, ACalculateOnlyRunStaysOne) {
  for (const std::string type : {"CAIL", "APES", "LEBI", "DILS"}) {
    const WholeRun run = runTalvex(withInstructions(rutileAs(type), "I NCYC 0"));
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_FALSE(run.said("cycle    2") || run.said("Observations") || run.said("New Crystal"));
  }
}

/// A neutron diagram and a time-of-flight one, whose list runs in the opposite order.
const std::string kTwoSources =
    replaced(replaced(kSource, "SORC CN", "SORC CN TF"), "L SCAL 2000\n",
             "L PKCN *S2 TYPE 1\nL PKCN 10 0\nL THE2 90\nL RTYP 2 4200 13000 0.002\n"
             "L ZERO 0\nL BACK 2 50\nL SCAL 2000 9000\n");
// Peaks that overlap only in the second source.
const std::string kFlightPeak =
    "L PKFN *S2 TYPE 1\nL PKFN SWCH 0 0 0\nL PKFN TAUF 6 20 0\nL PKFN TAUS 6 40 0\n"
    "L PKFN SIGM 6 10000 0 0\n";

void simulateTwoSources() {
  simulateCounts(kTwoSources +
                     replaced(kRutile, "L REFI", "F *S2 TI 1 -0.3438\nF O 1 0.5803\nL REFI") +
                     kFlightPeak,
                 Noise::kNone);
}

TEST_F(Extraction, IntensityVariablesRunOnFromSourceToSource) {
  simulateTwoSources();
  for (const std::string type : {"CAIL", "APES"}) {
    const std::string cards = withInstructions(kTwoSources, "I NCYC 8 PRIN 0") + kRutileLattice +
                              "L REFI " + type + "\n" + kGaussianPeak + kFlightPeak +
                              "L VARY ALL INTS\n";
    const WholeRun run = runTalvex(cards);
    ASSERT_EQ(run.status, 0) << run.screen;
    expectRutileIntensities(1, 1);
    expectRutileIntensities(1, 2);

    const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PRIN 0"));
    ASSERT_EQ(again.status, 0) << again.screen;
    EXPECT_LT(again.total("R_wp"), 0.2) << type;  // a CAIL file keeps three digits
  }
}

TEST_F(Extraction, DilsSharesIntensitiesBetweenSourcesThatRunInOppositeOrder) {
  simulateTwoSources();
  const WholeRun run =
      runTalvex(withInstructions(kTwoSources, "I NCYC 1 PRIN 0") + kRutileLattice +
                    "X DILS 0 0.001 1\nL REFI DILS\n" + kGaussianPeak + kFlightPeak,
                {{"the DILS matrix?", "y"}});
  ASSERT_EQ(run.status, 0) << run.screen;
  expectRutileIntensities(1, 1);
  expectRutileIntensities(1, 2);
  EXPECT_THAT(readFile("run.dil"),
              HasSubstr("       1        1 HKL     1     1     0     0.10000E+01"));
}

TEST_F(Extraction, DilsIsRefusedBesideAnotherPhase) {
  const WholeRun run = runTalvex(rutileAs("DILS") + kPericlase);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.said("a DILS phase must be the only phase"));
}

TEST_F(Extraction, DilsRefusesADampingCardThatItCannotUse) {
  simulateCounts(kSource + kRutile);
  const std::pair<std::string, std::string> cases[] = {
      {"X DILS 0 0.1\n", "Couldnt find 3 real numbers on X DILS card"},
      {"X DILS 0 -1 1\n", "may not be negative"},
      {"X DILS -2 0.1 1\n", "may not be negative"}};
  for (const auto& [card, message] : cases) {
    const WholeRun run = runTalvex(withInstructions(rutileAs("DILS"), "I NCYC 1") + card);
    EXPECT_EQ(run.status, 1) << card;
    EXPECT_TRUE(run.said(message)) << run.screen;
  }
}

TEST_F(Extraction, TheEigenvaluesAddUpToTheVariancesOfTheIntensities) {
  simulateCounts(kSource + kRutile);
  const WholeRun run = runTalvex(withInstructions(rutileAs("CAIL"), "I NCYC 3 PVAL 2 PREE 102") +
                                 "L VARY INTS 1 INTS 2 INTS 3\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(run.listed("Eigenvalues of normal LSQ matrix relating to INTS:"));
  const auto numberAt = [](const std::string& file, int word) {
    float number = 0;
    std::memcpy(&number, &file.at(4 * word), sizeof number);
    return number;
  };
  double variances = 0, trace = 0, eigenvalues = 0;
  for (int k = 0; k < 3; ++k) {
    variances +=
        std::pow(refinedValue("INTS " + std::to_string(k + 1)).esd, 2) / run.total("Chi^2");
    trace += numberAt(readFile("run.ihm"), 5 * k + 1 + k);
    eigenvalues += numberAt(readFile("run.eig"), 6 * k + 1);
  }
  EXPECT_NEAR(trace / variances, 1, 0.01);
  EXPECT_NEAR(eigenvalues / trace, 1, 1e-5);
}

}  // namespace
}  // namespace talvex
