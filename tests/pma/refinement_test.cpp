/*
 * Runs the whole program on made-up data and checks refined values, statistics, warnings and
 * failures. Most tests follow one path: a card deck holding the true values goes to
 * simulateCounts, which leaves data such as s1.dat behind, a deck that is often altered goes to
 * runTalvex, and the outcome is read from the returned run or from files such as run.kdn. The
 * calls share state through those files, so data must be simulated before the run that fits them,
 * and refinedValue and writtenProfiles must be called before the next run replaces what they read.
 */
#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using namespace sample;
using testing::Not;

class Refinement : public testing::Test {
  const ScratchFolder folder_;
};

const std::string kTwoByTwo = R"(I NCYC 12 PRIN 0 PVAL 2
L SORC CN LX
L PKCN *S1 TYPE 2
L WVLN 1.9
L RTYP 3 20 130 0.1
L ZERO 0.02
L BACK 2 200 20
L EXCL 60 62
L PKCN *S2 TYPE 1
L WVLN 1.5405 1.5443
L RTYP 3 20 100 0.04
L ZERO -0.03
L BACK 1 90 -30
L SCAL 2000 5
L VARY *S1 SCAL *S1 ZERO 1 *S1 ALL BACK *S1 PKCN 1
L VARY *S2 SCAL *S2 ZERO 1 *S2 ALL BACK
**
C 4.594 4.594 2.959 90 90 90
S GRUP 136
A TI 0 0 0 0.4
A O 0.305 0.305 0 0.6
F *S1 TI 1 -0.3438
F O 1 0.5803
F *S2 TI 2 12 8 9
F O 2 5 10 3
L REFI RIET
L PKFN *S1 TYPE 1
L PKFN SIGM 49 0 0 0.04
L PKFN *S2 TYPE 1
L PKFN SIGM 49 0 0 0.008
L VARY ALL CELL ALL XYZ ALL ITF *S1 SIGM W *S2 SIGM W
**
C 4.211 4.211 4.211 90 90 90
S GRUP 225
A MG 0 0 0 0.3
F *S1 MG 1 0.5375
F *S2 MG 2 8 4 4
L REFI RIET
L SPHA 0.2
L PKFN *S1 TYPE 1
L PKFN SIGM 49 0 0 0.05
L PKFN *S2 TYPE 1
L PKFN SIGM 49 0 0 0.01
L VARY ALL CELL SPHA MG ITF
)";

TEST_F(Refinement, RecoversTwoPhasesFromTwoSourcesAndRestarts) {
  simulateCounts(kTwoByTwo);
  std::string start = kTwoByTwo;
  // Each pair edits the text left by the pairs before it. Lengths and coordinates that symmetry
  // ties are moved together, as in 0.305 0.305 to 0.3 0.3, except that for the cubic cell only the
  // first of three equal lengths moves.
  for (const auto& [from, to] : Replies{{"WVLN 1.9", "WVLN 1.9005"},
                                        {"ZERO 0.02", "ZERO 0"},
                                        {"ZERO -0.03", "ZERO 0"},
                                        {"2000 5", "1700 6"},
                                        {"4.594 4.594", "4.595 4.595"},
                                        {"0.305 0.305 0 0.6", "0.3 0.3 0 1"},
                                        {"0 0 0.008", "0 0 0.01"},
                                        {"C 4.211", "C 4.21"},
                                        {"SPHA 0.2", "SPHA 0.25"}}) {
    start = replaced(start, from, to);
  }
  const WholeRun run = runTalvex(start);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(run.total("Chi^2"), 1, 0.08);
  EXPECT_LT(run.cycles(), 12) << "it should converge";

  // The starred products are reciprocal squares of the lengths: 1 / 4.594^2 is about 0.04738 and 1
  // / 4.211^2 about 0.05639.
  const struct {
    std::string name;
    int phase, source;
    double truth;
  } expected[] = {{"PKCN 1", 1, 1, 1.9},   {"ZERO 1", 1, 1, 0.02},
                  {"ZERO 1", 1, 2, -0.03}, {"SCAL", 1, 1, 2000},
                  {"SCAL", 1, 2, 5},       {"BACK 2", 1, 2, -30},
                  {"O X", 1, 1, 0.305},    {"O ITF", 1, 1, 0.6},
                  {"SIGM W", 1, 2, 0.008}, {"A*", 1, 1, 1 / (4.594 * 4.594)},
                  {"SPHA", 2, 1, 0.2},     {"A*", 2, 1, 1 / (4.211 * 4.211)}};
  std::vector<RefinedValue> first;
  for (const auto& [name, phase, source, truth] : expected) {
    first.push_back(refinedValue(name, phase, source));
    EXPECT_NEAR(first.back().value, truth, 3.5 * first.back().esd) << name;
    // This bound keeps the check above from passing through a large esd: for ZERO 1 of -0.03 the
    // esd must stay below 0.003, so the value may be off by 0.0105 at most.
    EXPECT_LT(first.back().esd, 0.1 * std::abs(truth)) << name;
  }

  // The values in first were saved because this run brings new ones for refinedValue to return.
  // One cycle from the written cards should move each value by less than a fifth of its esd, which
  // shows that the new file keeps enough digits.
  const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PVAL 2"));
  EXPECT_NEAR(again.total("R_wp"), run.total("R_wp"), 0.003);
  for (std::size_t i = 0; i < first.size(); ++i) {
    const auto& [name, phase, source, truth] = expected[i];
    EXPECT_NEAR(refinedValue(name, phase, source).value, first[i].value, 0.2 * first[i].esd)
        << name;
  }
}

TEST_F(Refinement, StatisticsAndEsdsAreThoseOfTheWrittenProfile) {
  const std::string cards = kNeutronSource + "L EXCL 40 45\nL VARY SCAL\n" + kRutile;
  // The data start at 20 degrees, so EXCL 0 1 excludes nothing and s1.dat has real counts from 40
  // to 45 as well. The run can then leave them out only by obeying its own card.
  simulateCounts(replaced(cards, "EXCL 40 45", "EXCL 0 1"));
  const WholeRun run = runTalvex(withInstructions(cards, "I NCYC 3 PRPR 2 PVAL 2"));

  const std::vector<ProfilePoint> points = writtenProfiles().at(0);
  std::istringstream data(readFile("s1.dat"));
  double misfit = 0, observed = 0, curvature = 0;
  int fitted = 0;
  for (const ProfilePoint& point : points) {
    double x = 0, counts = 0, esd = 0;
    // Read before the test for exclusion, because every written point is paired with a line of the
    // data, and skipping one would give all later points the wrong counts.
    data >> x >> counts >> esd;
    if (x >= 40 && x <= 45) {
      EXPECT_EQ(point.calculated, 0) << "nothing is calculated at an excluded point";
      continue;
    }
    ++fitted;
    misfit += std::pow((counts - point.calculated) / esd, 2);
    observed += std::pow(counts / esd, 2);
    // The part above the background is proportional to the scale, so dividing it by 2000 gives the
    // derivative by the scale. The sum of its weighted squares is the whole normal matrix of this
    // fit with one variable. The refined scale differs slightly from 2000, which the 0.01 in the
    // last check allows for.
    curvature += std::pow((point.calculated - point.background) / 2000 / esd, 2);
  }
  EXPECT_EQ(points.size(), 901);
  EXPECT_EQ(run.total("Nobs"), fitted);
  EXPECT_NEAR(run.total("R_wp"), 100 * std::sqrt(misfit / observed), 0.001);
  // One variable is refined, so the degrees of freedom are fitted - 1. The excluded 40 to 45 hold
  // 51 of the 901 points, which leaves 850 fitted and 849 degrees of freedom.
  EXPECT_NEAR(run.total("R_e"), 100 * std::sqrt((fitted - 1) / observed), 0.001);
  EXPECT_NEAR(run.total("Chi^2"), misfit / (fitted - 1), 0.006);
  EXPECT_NEAR(refinedValue("SCAL").esd / std::sqrt(misfit / (fitted - 1) / curvature), 1, 0.01);
}

TEST_F(Refinement, EachPhaseHasItsOwnIntensityRFactor) {
  const std::string rest = "L VARY O ITF\n" + kPericlase + "L VARY MG ITF\n";
  simulateCounts(kNeutronSource + kRutile + rest, Noise::kNone);
  const std::string wrong = replaced(kRutile, "0.305 0.305", "0.29 0.29");
  const WholeRun run = runTalvex(kNeutronSource + wrong + rest);
  const auto rFactor = [&run](const std::string& phase) {
    // rfind takes the last table of the phase, and the search for the row starts there so that it
    // cannot hit an earlier row of another phase. The 7 is the length of the searched text,
    // newline included.
    const auto row = run.listing.find("\n R_f  ", run.listing.rfind(phase + " :\n\n\n R Factors"));
    return std::stod(run.listing.substr(row + 7, 8));
  };
  EXPECT_GT(rFactor("Phase  1"), 8);
  EXPECT_LT(rFactor("Phase  2"), 2);
}

TEST_F(Refinement, ABroadPeakReachesPointsBelowASharpOneThatComesBeforeIt) {
  // The first peak, at 34 degrees, begins at 16; those beyond 130 degrees reach down past 10.
  const std::string cards =
      replaced(kNeutronSource + kRutile, "SIGM 49 0 0 0.04", "SIGM 4 900 0 0");
  simulateCounts(replaced(cards, "RTYP 3 20 110", "RTYP 3 10 150"), Noise::kNone);
  // This point lies at 10 degrees, below the start of the first peak. A search that gave up at the
  // first peak beginning above the point would leave it with background alone.
  const ProfilePoint first = writtenProfiles().at(0).at(0);
  EXPECT_GT(first.calculated, first.background + 1);
}

TEST_F(Refinement, DataBeyondTheRangeOfTheReflectionsIsCountedUnlessExcluded) {
  const std::string cards = kNeutronSource + kRutile;
  simulateCounts(replaced(cards, "RTYP 3 20 110", "RTYP 3 10 150"), Noise::kNone);
  const std::string narrow = replaced(cards, "RTYP 3 20 110", "RTYP 3 20 100");
  // 10 to 19.9 and 100.1 to 150 in steps of 0.1.
  const std::string warning = " WARNING ** source  1 has     600 points outside the range";
  const WholeRun warned = runTalvex(narrow);
  EXPECT_EQ(warned.status, 0);
  EXPECT_TRUE(warned.said(warning) && warned.listed(warning)) << warned.screen;
  // The limits 19.95 and 100.05 lie halfway between data points, so rounding cannot decide whether
  // 20 or 100 is kept.
  const WholeRun excluded =
      runTalvex(replaced(narrow, "L SCAL", "L EXCL 0 19.95 100.05 200\nL SCAL"));
  EXPECT_EQ(excluded.status, 0);
  EXPECT_FALSE(excluded.said("outside the range") || excluded.listed("outside the range"));
}

TEST_F(Refinement, DampingOneCoordinateKeepsTheAtomOnItsSite) {
  const std::string cards = kNeutronSource + kRutile + "L VARY O X\nL FUDG O X 0.7\n";
  simulateCounts(cards, Noise::kNone);
  ASSERT_EQ(runTalvex(replaced(cards, "0.305 0.305", "0.295 0.295")).status, 0);
  EXPECT_NEAR(refinedValue("O X").value, 0.305, 1e-5);
  EXPECT_NEAR(refinedValue("O Y").value, 0.305, 1e-5);
}

const std::string kFlightSource = R"(I NCYC 1 PRIN 0
L SORC TF
L PKCN TYPE 2
L PKCN PARS 10 0
L THE2 90
L RTYP 3 7000 13000 0.0005
L ZERO 0
L BACK 2 0
L SCAL 1000
)";
const std::string kFlightRutile = kRutileLattice + kRutileAtoms + R"(L REFI RIET
L TFAC TYPE 1 2
L PKFN TYPE 1
L PKFN SWCH 0 0 0
L PKFN TAUF 8 5 0
L PKFN TAUS 8 10 0
L PKFN SIGM 6 400 0 0
)";

TEST_F(Refinement, TheCellOfASourceMovesPeaksButLeavesTheirAreas) {
  const auto area = [](const std::string& cellCard) {
    simulateCounts(kFlightSource + cellCard + kFlightRutile, Noise::kNone);
    const std::vector<ProfilePoint> points = writtenProfiles().at(0);
    double sum = 0;
    // Points spaced in proportion to x each stand for a width proportional to x, so this weight
    // turns the sum into an area, up to a constant that cancels in the ratio. Without it, moving a
    // peak to longer x would alter its sum.
    for (const ProfilePoint& point : points) sum += point.calculated * point.x;
    return sum;
  };
  EXPECT_NEAR(area("L PKCN CELL 4.64 4.64 2.99 90 90 90\n") / area(""), 1, 0.003);
}

TEST_F(Refinement, TimeOfFlightNeedsAShortestTimeOnlyToGenerateReflections) {
  const std::string cards = kFlightSource + kFlightRutile;
  simulateCounts(cards, Noise::kNone);
  // The listed reflections take the place of generated ones, which lets the next run do without
  // its RTYP card. The last run starts RTYP at 0, and a shortest time of 0 sets no useful lower
  // limit on the d spacing, so the generated list would have no end.
  writeFile("p1s1.hkl", "1 1 0\n1 0 1\n2 0 0\n1 1 1\n2 1 0\n");
  const WholeRun listed = runTalvex(replaced(cards, "L RTYP 3 7000 13000 0.0005\n", ""));
  EXPECT_EQ(listed.status, 0);
  EXPECT_LT(listed.total("R_p"), 0.1);
  EXPECT_TRUE(runTalvex(replaced(cards, "RTYP 3 7000", "RTYP 3 0")).said("shortest time"));
}

TEST_F(Refinement, ARunThatCannotSucceedSaysWhyAndWritesANewFileOnlyOfValuesThatRan) {
  const std::string cards = kNeutronSource + "L VARY SCAL ALL BACK\n" + kRutile;
  simulateCounts(cards);
  // LE is an upper bound, so the shift is forced to carry W to -1 or below, and the variance turns
  // negative.
  const std::string negativeWidth = "L REFI RIET\nL VARY SIGM W\nL FUDG SIGM W LE -1";
  // The first case keeps the points at 20, 20.1 and 20.2 degrees, three points for three
  // variables, which leaves no degree of freedom. newFile is true where a cycle ran with usable
  // values before the failure.
  const struct {
    std::string from, to, message;
    bool newFile = false;  ///< of the values that the last cycle ran with
  } cases[] = {
      {"L VARY", "L EXCL 20.25 200\nL VARY", "3 points are too few for 3 basic variables"},
      {"SCAL 2000", "SCAL 1E-20", "1./Scale for source     1 overflows"},
      {"0 0 0 0.4", "0 0 0 -9000", "calculated profile of phase 1 in source 1 is not finite"},
      {"L VARY SCAL", "L FUDG ZERO 1 GE 5\nL VARY ZERO 1", "peak of phase 1 in source 1 out of its",
       true},
      // Shifts that leave no model to go on from are taken back, in the last cycle as in any other.
      {"L REFI RIET", negativeWidth, "SIGM", true},
      {"NCYC 10", "NCYC 1", "L PKFN SIGM of phase 1, source 1 gives an impossible variance", true},
  };
  for (const auto& [from, to, message, newFile] : cases) {
    const std::string widening =
        to == "NCYC 1" ? replaced(cards, "L REFI RIET", negativeWidth) : cards;
    const WholeRun run = runTalvex(replaced(widening, from, to));
    EXPECT_EQ(run.status, 1) << to;
    EXPECT_THAT(run.screen, testing::HasSubstr(message));
    EXPECT_TRUE(run.listed(message)) << message;
    // Nothing in this loop removes run.kdn, and the cases that expect none stand ahead of those
    // that write one; keep that order when adding cases.
    EXPECT_EQ(std::filesystem::exists("run.kdn"), newFile) << to;
    if (newFile) {
      EXPECT_THAT(run.screen, testing::HasSubstr("so they were not applied"));
    }
  }
}

TEST_F(Refinement, AFullDiskIsAnErrorWhicheverFileItHits) {
  const std::string cards = kNeutronSource + "L VARY SCAL\n" + kRutile;
  simulateCounts(cards);
  // On Linux every write to /dev/full fails for lack of space, although opening it succeeds. Each
  // turn of the loop sends a different output there, and the message must name the file on the
  // line that says ERROR.
  std::filesystem::create_symlink("/dev/full", "full.out");
  for (const char* file : {"Output file", "New Crystal", "refined values"}) {
    const WholeRun run = runTalvex(cards, {{file, "full.out"}});
    EXPECT_EQ(run.status, 1) << file;
    EXPECT_THAT(run.screen, testing::ContainsRegex("ERROR[^\n]*full.out"));
  }
}

TEST_F(Refinement, NinePhasesInEightSources) {
  std::string cards = "I NCYC 3 PRIN 0 PVAL 2\nL SORC CN CN CN CN CN CN CN CN\n";
  std::string factors;
  std::string peaks;
  for (int s = 1; s <= 8; ++s) {
    const std::string source = "*S" + std::to_string(s);
    cards += "L PKCN " + source + " TYPE 1\nL WVLN 1." + std::to_string(s) +
             "\nL RTYP 2 20 70 0.2\nL ZERO 0\nL BACK 2 100\nL VARY " + source + " ALL BACK\n";
    factors += "F " + source + " X 1 0.6\n";
    peaks += "L PKFN " + source + " TYPE 1\nL PKFN SIGM 36 0 0 0.1\n";
  }
  cards += "L SCAL 900 900 900 900 900 900 900 900\n";
  for (int p = 1; p <= 9; ++p) {
    cards += "**\nC 3." + std::to_string(p) + "\nS GRUP 221\nA X 0 0 0 0.5\n" + factors +
             "L REFI RIET\nL SPHA " + std::to_string(p) + "\n" + peaks + "L VARY SPHA\n";
  }
  simulateCounts(cards, Noise::kNone);
  const WholeRun run = runTalvex(replaced(cards, "SPHA 9", "SPHA 7"));
  ASSERT_EQ(run.status, 0) << run.screen;
  for (int p = 1; p <= 9; ++p) EXPECT_NEAR(refinedValue("SPHA", p).value, p, 1e-3);
  EXPECT_NE(readFile("p9s8.hkl"), "");

  // The scales of eight sources share one card, which must still read back.
  const std::string renewed = readFile("run.kdn");
  EXPECT_THAT(renewed, Not(testing::ContainsRegex("[^\n]{81}")));
  const WholeRun again = runTalvex(withInstructions(renewed, "I NCYC 1 PRIN 0 PVAL 2"));
  ASSERT_EQ(again.status, 0) << again.screen;
  EXPECT_NEAR(again.total("R_wp"), run.total("R_wp"), 1e-3);
}

TEST_F(Refinement, ThreeHundredAndFiftyAtoms) {
  std::string atoms;
  for (int a = 1; a <= 350; ++a) {
    atoms += "A C" + std::to_string(a);
    for (const double turn : {0.618034, 0.414214, 0.732051}) {
      // The fraction of a^2 times a fixed number scatters the atoms without random numbers, so
      // each run sees the same structure: atom 1 has x 0.618034, and atom 2 has 4 * 0.618034 =
      // 2.472136, hence 0.472136.
      atoms += " " + std::to_string(std::fmod(a * a * turn, 1));
    }
    atoms += " 1\n";
  }
  const std::string cards = replaced(kNeutronSource, "SCAL 2000", "SCAL 20") +
                            "**\nC 5 6 7 90 100 90\nS GRUP 4\n" + atoms + "F C 1 0.66\n" +
                            "L REFI RIET\n" + kGaussianPeak + "L VARY C350 ITF\n";
  simulateCounts(cards, Noise::kNone);
  // Only the line of C350 is followed by the F card, so this changes the ITF of the last atom
  // alone, from 1 to 2.
  const WholeRun run = runTalvex(replaced(cards, " 1\nF C", " 2\nF C"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(refinedValue("C350 ITF").value, 1, 1e-3);
}

TEST_F(Refinement, ACorrectionReachesOnlyWhatItBelongsTo) {
  const std::string cards = R"(I NCYC 0 PRIN 0 PRPR 2
L SORC CN CN
L PKCN TYPE 1
L WVLN 1.9
L RTYP 3 20 60 0.5
L ZERO 0.1
L BACK 2 220
L PKCN *S2 TYPE 1
L WVLN 1.5
L RTYP 3 20 60 0.5
L ZERO 0
L BACK 2 100
L SCAL 400 300
**
C 5 5 5 90 90 90
S GRUP 221
A NA 0 0 0 0.5
F NA 1 0.36
F *S2 NA 1 0.36
L REFI RIET
L EXTN *S1 TYPE 1 50
L PKFN TYPE 1
L PKFN SIGM 9 0.03 -0.09 0.09
L PKFN *S2 TYPE 1
L PKFN SIGM 9 0.03 -0.09 0.09
**
C 4 4 4 90 90 90
S GRUP 221
L REFI LEBI
L PKFN TYPE 1
L PKFN SIGM 9 0.03 -0.09 0.09
L PKFN *S2 TYPE 1
L PKFN SIGM 9 0.03 -0.09 0.09
)";
  for (const char* file : {"p2s1.hkl", "p2s2.hkl"}) {
    writeFile(file, "    1    0    0  100.0\n    1    1    0  200.0\n    1    1    1   50.0\n");
  }
  const auto profiles = [](const std::string& cards) {
    const WholeRun run = runTalvex(cards);
    EXPECT_EQ(run.status, 0) << run.screen;
    std::vector<std::vector<double>> calculated;
    for (const std::vector<ProfilePoint>& source : writtenProfiles()) {
      calculated.emplace_back();
      for (const ProfilePoint& point : source) calculated.back().push_back(point.calculated);
    }
    return calculated;
  };
  const std::vector<std::vector<double>> plain = profiles(cards);
  ASSERT_EQ(plain.size(), 2U);
  // SPHA must change the profile, which proves that a card placed here reaches the second phase;
  // without that, the equality below could hold because the card was ignored.
  ASSERT_NE(profiles(replaced(cards, "L REFI LEBI", "L REFI LEBI\nL SPHA 2")), plain);
  // The phase without a structure has no |F| to take extinction from.
  EXPECT_EQ(profiles(replaced(cards, "L REFI LEBI", "L REFI LEBI\nL EXTN TYPE 1 50")), plain);
  // A source without its own absorption correction has none.
  const std::vector<std::vector<double>> absorbed =
      profiles(replaced(cards, "L BACK 2 220", "L BACK 2 220\nL ABSC 1 0.3 0.1"));
  EXPECT_NE(absorbed[0], plain[0]);
  EXPECT_EQ(absorbed[1], plain[1]);
}

// With wavelength 1 and a cell of 5 the first peaks lie near 11.5, 16.3 and 19.9 degrees. At W =
// -0.005 the variance 0.2 tan^2(theta) + W is about -0.0030, -0.0009 and 0.0012 for them, so just
// the first two are impossible. EXCL 5 18.5 hides both, while EXCL 5 16 uncovers the second.
TEST_F(Refinement, OnlyPeaksThatPointsSeeMustHaveAPossibleWidth) {
  // The first two peaks lie in the excluded region, where the shifted widths have no square root.
  const std::string cards = R"(I NCYC 1 PRIN 0
L SORC CN
L PKCN TYPE 1
L WVLN 1.0
L RTYP 3 5 60 0.05
L ZERO 0
L EXCL 5 18.5
L BACK 2 200
L SCAL 400
**
C 5 5 5 90 90 90
S GRUP 221
A NA 0 0 0 0.5
F NA 1 0.36
L REFI RIET
L PKFN TYPE 1
L PKFN SIGM 9 0.2 0 0.01
L VARY SIGM W
L FUDG SIGM W LE -0.005
)";
  simulateCounts(cards);
  const WholeRun run = runTalvex(cards);
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_THAT(readFile("run.kdn"), testing::HasSubstr("-0.5"));
  const WholeRun wider = runTalvex(replaced(cards, "EXCL 5 18.5", "EXCL 5 16"));
  EXPECT_THAT(wider.screen, testing::HasSubstr("impossible variance"));
}

// The fifth column of the .pro file is the number that stood for each point's esd, whatever the
// weighting makes of it: the weight itself under L WGHT 2, and the root of the count where the file
// gives none.
TEST_F(Refinement, TheProfileFileGivesTheEsdOfEachPointAsItWasRead) {
  const std::string cards = kNeutronSource + "L VARY SCAL\n" + kRutile;
  simulateCounts(cards, Noise::kNone);
  std::vector<std::array<double, 3>> simulated;  // x, count and esd
  std::istringstream data(readFile("s1.dat"));
  for (std::array<double, 3> point{}; data >> point[0] >> point[1] >> point[2];) {
    simulated.push_back(point);
  }
  ASSERT_EQ(simulated.size(), 901u);

  using Point = std::array<double, 3>;
  const struct {
    const char* weighting;
    double (*third)(const Point&);  // the file's third column, or none if null
    double (*written)(const Point&);
  } cases[] = {
      {"L WGHT 3", [](const Point& p) { return p[2]; }, [](const Point& p) { return p[2]; }},
      {"L WGHT 1", [](const Point& p) { return p[2]; }, [](const Point& p) { return p[2]; }},
      {"L WGHT 2", [](const Point& p) { return 1 / (p[2] * p[2]); },
       [](const Point& p) { return 1 / (p[2] * p[2]); }},
      {"L WGHT 1", nullptr, [](const Point& p) { return std::sqrt(p[1]); }},
      {"L WGHT 3", nullptr, [](const Point& p) { return std::sqrt(p[1]); }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.weighting) + (each.third ? " with" : " without") + " esds");
    std::ostringstream file;
    file.precision(9);
    for (const Point& point : simulated) {
      file << point[0] << ' ' << point[1];
      if (each.third) file << ' ' << each.third(point);
      file << '\n';
    }
    writeFile("s1.dat", file.str());
    const WholeRun run = runTalvex(
        withInstructions(replaced(cards, "L SCAL", std::string(each.weighting) + "\nL SCAL"),
                         "I NCYC 1 PRIN 0 PRPR 2"));
    ASSERT_EQ(run.status, 0) << run.screen;
    std::istringstream written(readFile("run.pro"));
    int count = 0;
    for (std::string line; std::getline(written, line);) {
      // The fifth column takes characters 48 to 59, so a shorter line cannot hold it and is passed
      // over without advancing count.
      if (line.size() < 60) continue;
      const Point& point = simulated.at(count++);
      // Four decimals of a stored float.
      EXPECT_NEAR(std::stod(line.substr(48, 12)), each.written(point), 0.00006) << point[0];
    }
    // Without this check, a file with no line long enough would pass.
    EXPECT_EQ(count, static_cast<int>(simulated.size()));
  }
}

}  // namespace
}  // namespace talvex
