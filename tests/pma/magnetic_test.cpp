/*
 * Refines magnetic structures whose true parameters are known and checks what comes back. Text
 * cards state the truth, simulateCounts makes data from them, replaced shifts chosen numbers, and
 * runTalvex starts from the shifted cards. The steps share files by bare names such as run.kdn, so
 * order matters: data come before the run, and results are read before a further run replaces
 * them. Other tests compare derivatives with finite differences, or look for lines in reflection
 * lists and printed messages.
 */
#include <gmock/gmock.h>

#include <set>
#include <string>

#include "support/derivative_check.h"
#include "support/profile_differences.h"
#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so a ScratchFolder lives exactly as long as one
// test body and its files.
class MagneticRun : public testing::Test {
  const ScratchFolder folder_;
};

const std::string kTwoSources = R"(I NCYC 15 PRIN 0 PVAL 2
L SORC CN CN
L PKCN *S1 TYPE 1
L WVLN 2.4
L RTYP 3 8 90 0.1
L ZERO 0
L BACK 2 200
L PKCN *S2 TYPE 1
L WVLN 1.6
L RTYP 3 8 80 0.1
L ZERO 0
L BACK 2 150
L SCAL 9000 6000
L VARY *S1 SCAL *S2 SCAL
**
C 4.1 4.7 5.3 90 90 90
S GRUP 47
)";
// Kept apart from the other cards because they follow the L REFI card of a phase, and a test with
// two phases needs them twice.
const std::string kPeaks = R"(L PKFN *S1 TYPE 1
L PKFN SIGM 64 0 0 0.06
L PKFN *S2 TYPE 1
L PKFN SIGM 64 0 0 0.05
)";
// Strings in one file are initialised in the order of their definitions, so kTwoSources and kPeaks
// have to stand above this one. The tests find their places in it by exact text such as "C 4.1" or
// "0.2301", so a new number format here must be carried into their replacements. It ends with a
// line break so that further L cards can be appended.
const std::string kHelix = kTwoSources + R"(A MN 0 0 0.21 0.3
F *S1 MN 1 -0.373
F MNM 2 0.4 14 0.6 5
F *S2 MN 1 -0.373
F MNM 2 0.4 14 0.6 5
)" + sample::kManganeseHelix +
                           "L REFI RIET\n" + kPeaks;

TEST_F(MagneticRun, RecoversAHelixFromTwoSourcesAndRestarts) {
  simulateCounts(kHelix);
  // The counts already exist, made from the unshifted cards; only the starting point of the
  // refinement moves from here on.
  std::string start = kHelix + "L VARY KX KY KZ MN Z ALL MUS MN PSIS MN THET\nL FUDG KZ 0.7\n";
  for (const auto& [from, to] : Replies{
           {"0.2301", "0.232"}, {"3.01 2.01", "2.5 2.3"}, {"SDIR 60", "SDIR 70"}, {"70.5", "55"}}) {
    start = replaced(start, from, to);
  }
  const WholeRun run = runTalvex(start);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(run.total("Chi^2"), 1, 0.1);
  EXPECT_TRUE(std::isnan(refinedValue("KX").value)) << "k cannot leave its axis";
  EXPECT_TRUE(std::isnan(refinedValue("MN PSI1").value)) << "the first phase sets the origin";

  const std::pair<std::string, double> expected[] = {
      {"KZ", 0.2301}, {"MN MU", 3.01}, {"MN MU1", 2.01}, {"MN THET", 60}, {"MN PSI2", 70.5}};
  // Copies are kept because refinedValue reports on the latest run, and the restart below replaces
  // these results.
  std::vector<RefinedValue> first;
  for (const auto& [name, truth] : expected) {
    first.push_back(refinedValue(name));
    // This bound widens with the esd, so a poorly determined value would pass it easily. The next
    // check closes that gap with 2% of the truth, which is 0.0046 for KZ and 1.2 for THET.
    EXPECT_NEAR(first.back().value, truth, 3.5 * first.back().esd) << name;
    EXPECT_LT(first.back().esd, 0.02 * truth) << name;
  }

  // The cards that the first run left in run.kdn become the input of the second, so one cycle from
  // there should hardly move anything.
  const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PVAL 2"));
  EXPECT_NEAR(again.total("R_wp"), run.total("R_wp"), 0.003);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(refinedValue(expected[i].first).value, first[i].value, 0.2 * first[i].esd);
  }
}

TEST_F(MagneticRun, AMagneticSecondPhaseFindsItsOwnVariables) {
  // A nuclear phase first moves the variables of the helix along.
  const std::string nuclear = R"(C 3.52 3.52 3.52 90 90 90
S GRUP 225
A NI 0 0 0 0.4
F *S1 NI 1 1.03
F *S2 NI 1 1.03
L REFI RIET
L SPHA 0.3
L VARY SPHA NI ITF
)" + kPeaks + "**\n";
  // The new phase goes between the source cards and the helix and brings its own closing **, which
  // makes the helix phase 2.
  const std::size_t phaseStart = kHelix.find("C 4.1");
  const std::string cards = kHelix.substr(0, phaseStart) + nuclear + kHelix.substr(phaseStart);
  simulateCounts(cards);
  std::string start = cards + "L VARY MN Z MN ITF MN MUS MN PSIS MN THET KZ\n";
  // The line break in "0.4\n" ties the change to the end of the NI atom card; the form factor
  // cards also contain 0.4, but followed by a space.
  for (const auto& [from, to] : Replies{{"0.4\n", "0.9\n"},
                                        {"0.2301", "0.2315"},
                                        {"0.21 0.3", "0.2 0.5"},
                                        {"3.01 2.01", "2.6 2.5"},
                                        {"SDIR 60", "SDIR 68"},
                                        {"70.5", "60"}}) {
    start = replaced(start, from, to);
  }
  const WholeRun run = runTalvex(start);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(run.total("Chi^2"), 1, 0.1);
  const struct {
    std::string name;
    int phase;
    double truth, largestEsd;
  } expected[] = {{"NI ITF", 1, 0.4, 0.1}, {"MN Z", 2, 0.21, 0.002}, {"MN ITF", 2, 0.3, 0.05},
                  {"KZ", 2, 0.2301, 2e-4}, {"MN MU", 2, 3.01, 0.1},  {"MN MU1", 2, 2.01, 0.1},
                  {"MN THET", 2, 60, 1.5}, {"MN PSI2", 2, 70.5, 2}};
  for (const auto& [name, phase, truth, largestEsd] : expected) {
    const RefinedValue found = refinedValue(name, phase);
    EXPECT_NEAR(found.value, truth, 3.5 * found.esd) << name;
    EXPECT_LT(found.esd, largestEsd) << name;
  }
  const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PVAL 2"));
  EXPECT_NEAR(again.total("R_wp"), run.total("R_wp"), 0.003);
}

TEST_F(MagneticRun, ThePlaneOfAHelixAndItsEsdsDoNotDependOnTheStart) {
  // Only a triclinic powder pattern holds all three angles of the plane.
  std::string cards =
      replaced(replaced(kHelix, "90 90 90\nS GRUP 47", "80 100 110"), " -1 70.5", "");
  // Cuts from the Q NSYM card up to the Q MNM card, which stays. If the sample lost its Q NSYM
  // card, erase would throw std::out_of_range.
  cards.erase(cards.find("Q NSYM"), cards.find("Q MNM") - cards.find("Q NSYM"));
  // Taken as polar angles, the two directions are at right angles: sin 60 sin 115.659 cos 73.898 +
  // cos 60 cos 115.659 = 0.2165 - 0.2165 = 0. New angles have to keep this.
  simulateCounts(replaced(cards, "60 0 90 90", "60 25 115.659 98.898"));
  const auto anglesFrom = [&](const std::string& start) {
    runTalvex(replaced(cards, "60 0 90 90", start) + "L VARY ALL MPAR\n");
    return std::vector{refinedValue("MN THET"), refinedValue("MN PHI"), refinedValue("MN THE1"),
                       refinedValue("MN PHI1")};
  };
  const std::vector<RefinedValue> near = anglesFrom("60 25 115.659 98.898");
  const std::vector<RefinedValue> far = anglesFrom("90 0 90 90");
  // Here run.kdn comes from the far start, as that was the last run, so the angles it saved are
  // the ones tested.
  EXPECT_FALSE(runTalvex(readFile("run.kdn")).said("not perpendicular"));
  EXPECT_NEAR(near[0].value, 60, 3.5 * near[0].esd);
  EXPECT_LT(near[0].esd, 2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(far[i].value, near[i].value, 0.1 * near[i].esd);
    EXPECT_NEAR(far[i].esd / near[i].esd, 1, 0.02);
  }
}

TEST_F(MagneticRun, ProfileDerivativesAgreeWithFiniteDifferences) {
  // The derivative for k takes in how the satellites move, widen and change in height.
  const struct {
    std::string variable, number;
    double step, tolerance;
  } cases[] = {{"KZ", "0.2301", 1e-4, 0.002},
               {"MN Z", "0.21", 1e-3, 0.002},
               {"MN MU1", "2.01", 0.02, 0.002},
               {"MN PSI2", "70.5", 0.5, 0.002}};
  simulateCounts(kHelix, Noise::kNone);
  // Without these scales, the variable added for each case is the only one that the cards ask for.
  std::string cards = replaced(kHelix, "L VARY *S1 SCAL *S2 SCAL\n", "");
  for (const char* source : {"200\n", "150\n"}) {
    // The line break limits the match to the end of a BACK card, so each source gets its own WGHT
    // card.
    cards = replaced(cards, source, source + std::string("L WGHT 1\n"));
  }
  for (const auto& test : cases) {
    runTalvex(withInstructions(cards + "L VARY " + test.variable, "I NCYC 1 PRIN 0 PDER 2"));
    std::vector<double> analytic;
    std::istringstream file(readFile("run.der"));
    // The file holds pairs of position and derivative; the loop ends at the first pair that cannot
    // be read.
    for (double x = 0, derivative = 0; file >> x >> derivative;) analytic.push_back(derivative);
    double value = std::stod(test.number);
    // Holds value by reference, so a change to value shows in the next profile. std::to_string
    // writes six decimals, enough for the smallest step: 0.2301 + 1e-4 becomes 0.230200.
    const auto profile = [&] {
      return calculatedProfile(replaced(cards, test.number, std::to_string(value)));
    };
    EXPECT_TRUE(matchesDifferences(analytic, value, test.step, profile, test.tolerance))
        << test.variable;
  }
}

TEST_F(MagneticRun, SatellitesReadFromAFileKeepTheirMultiplicity) {
  // The symmetry of k is lower than that of the crystal, so the satellites have a larger unit.
  const std::string cards = replaced(replaced(kHelix, "4.1 4.7", "4.1 4.1"), "GRUP 47", "GRUP 123");
  const std::string wave = cards.substr(0, cards.find("Q STYP")) +
                           "Q STYP FERO\nQ PROP 1/3 0 0\nQ MNM FORM MN\nQ MN MU 3\nQ MN SDIR 60 0\n"
                           "L REFI RIET\n" +
                           kPeaks;
  const auto withListType = [&](const std::string& type) {
    // There is one RTYP card for each source, hence two replacements.
    return replaced(replaced(wave, "RTYP 3", "RTYP " + type), "RTYP 3", "RTYP " + type);
  };
  simulateCounts(wave, Noise::kNone);
  ASSERT_EQ(runTalvex(withListType("2")).status, 0);
  // This is reflection 0 1 0 plus k = (1/3, 0, 0). The run with type 2 has to come first, since it
  // leaves the list that the run with type 1 starts from.
  EXPECT_THAT(readFile("p1s2.hkl"), HasSubstr("0.33333    1.00000    0.00000"));
  EXPECT_LT(runTalvex(withListType("1")).total("R_wp"), 0.01);
}

TEST_F(MagneticRun, AnExtractionPhaseRefinesItsPropagationVector) {
  simulateCounts(kHelix);
  // The cards have no atoms or moments, only cell, group and k, although the data come from the
  // full helix. KZ starts at 0.232, away from its true 0.2301.
  const std::string cards = replaced(kTwoSources, "L VARY *S1 SCAL *S2 SCAL\n", "") +
                            "Q PROP 0 0 0.232\nL REFI LEBI\nL VARY KZ\n" + kPeaks;
  const WholeRun run = runTalvex(replaced(replaced(cards, "RTYP 3", "RTYP 2"), "RTYP 3", "RTYP 2"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(refinedValue("KZ").value, 0.2301, 5e-4);

  // The saved satellites must be known for what they are with the new k.
  const WholeRun again = runTalvex(withInstructions(readFile("run.kdn"), "I NCYC 1 PVAL 2"));
  EXPECT_LT(again.total("R_wp"), run.total("R_wp") + 0.05);
  EXPECT_NEAR(refinedValue("KZ").value, 0.2301, 5e-4);
  // A positive esd shows that KZ was refined again and not merely carried over from the saved
  // cards.
  EXPECT_GT(refinedValue("KZ").esd, 0);
}

TEST_F(MagneticRun, TheAnswerLimitsTheSatellitesAndTheTableShowsTheirTerm) {
  const std::string cards = withInstructions(kHelix, "I NCYC 0 PRIN 0 PRFC 1");
  const WholeRun all = runTalvex(cards);
  // The first source ends at 90 degrees with wavelength 2.4, so its smallest spacing is 2.4 / (2
  // sin 45) = 1.697.
  EXPECT_TRUE(all.said("Smaller than structural min, setting to 1.69"));
  EXPECT_TRUE(all.listed("F*F         Q*Q        Intensity"));
  EXPECT_TRUE(all.listed("  1.00  0.00  0.23"));
  const WholeRun few = runTalvex(cards, {{"minimum d-spacing", "4.5"}});
  // With a = 4.1, b = 4.7 and c = 5.3, satellite 1 0 0.23 has d = 4.04 and falls below 4.5, while
  // 0 1 0.23 has d = 4.61 and stays. Reflection 1 1 1 has d = 2.67 and is still listed, as the
  // answer limits satellites and not nuclear reflections.
  EXPECT_FALSE(few.listed("  1.00  0.00  0.23"));
  EXPECT_TRUE(few.listed("  0.00  1.00  0.23") && few.listed("  1.00  1.00  1.00"));
}

TEST_F(MagneticRun, OnlyNeutronsSeeTheMomentsAndNeedTheirFormFactor) {
  // The trailing Q picks the card of the second source; the same card of the first source is
  // followed by an F card.
  const std::string missing = replaced(kHelix, "F MNM 2 0.4 14 0.6 5\nQ", "Q");
  EXPECT_TRUE(runTalvex(missing).said("factor MNM needed but not read for source 2"));

  const std::string xrays =
      replaced(replaced(kHelix, "CN CN", "CN LX"), "WVLN 1.6", "WVLN 1.5405 1.5443");
  const std::vector<double> strong = calculatedProfile(xrays);
  const std::vector<double> weak = calculatedProfile(replaced(xrays, "3.01 2.01", "1 1"));
  // The points run from 8 to 90 and from 8 to 80 in steps of 0.1: 82 / 0.1 + 1 = 821 and 72 / 0.1
  // + 1 = 721. The offsets below rely on this, so a wrong size must stop the test.
  ASSERT_EQ(strong.size(), 821 + 721);
  EXPECT_FALSE(std::equal(strong.begin(), strong.begin() + 821, weak.begin()));
  // Exact equality is intended: the moments must not enter the X-ray profile at all, not even as a
  // small term.
  EXPECT_TRUE(std::equal(strong.begin() + 821, strong.end(), weak.begin() + 821));
}

/// A collinear structure on one atom of a calculation, of this group and k, with these Q MSYM
/// cards.
std::string collinear(const std::string& group, const std::string& k, const std::string& signs) {
  // The signs are pasted directly before Q MNM, so each card in them has to end with a line break.
  return R"(I NCYC 0 PRIN 0
L SORC CN
L PKCN TYPE 1
L WVLN 2.4
L RTYP 3 8 90 0.1
L ZERO 0
L BACK 2 200
L SCAL 9000
**
C 4.1 4.7 5.3 90 90 90
S GRUP )" +
         group +
         "\nA MN 0.1 0.2 0.3 0.3\nF MN 1 -0.373\nF MNM 2 0.4 14 0.6 5\nQ STYP ANTI\nQ PROP " + k +
         "\n" + signs + "Q MNM FORM MN\nQ MN MU 3.01\nQ MN SDIR 60 0\nL REFI RIET\n" +
         sample::kGaussianPeak + "L VARY MN ANGS\n";
}

TEST_F(MagneticRun, SignsThatNoStructureCanHaveAndADirectionThatItLacksAreNamed) {
  // In P 21 c n operator 2 is 1/2+x, 1/2+y, 1/2-z and operator 3 is 1/2+x, -y, -z: twice over they
  // are the translations a + b and a, whose phases under k = (1/2, 0, 0) are -1. Operator 4,
  // x, 1/2-y, 1/2+z, comes twice to c, of phase +1.
  const std::string group = "P 21 C N";
  // A sign of 1 or -1 gives +1 when applied twice, so neither can match a phase of -1.
  const WholeRun screws = runTalvex(collinear(group, "0.5 0 0", "Q MSYM 2 1\nQ MSYM 3 -1\n"));
  ASSERT_EQ(screws.status, 0) << screws.screen;
  for (const char* op : {"2", "3"}) {
    EXPECT_TRUE(screws.said(" WARNING ** operator " + std::string(op) +
                            " of the magnetic group, applied twice, moves an atom by the lattice "
                            "translation"));
  }
  EXPECT_TRUE(
      screws.said("  1.0  1.0  0.0, whose phase under this k is -1: no sign of it can "
                  "hold for this k"));
  EXPECT_TRUE(screws.said("  1.0  0.0  0.0, whose phase under this k is -1"));
  const WholeRun glide =
      runTalvex(collinear(group, "0.5 0 0", "Q MSYM 4 -1\nQ NSYM 2 1 0 0 0 1 0 0 0 1\n"));
  ASSERT_EQ(glide.status, 0) << glide.screen;
  EXPECT_FALSE(glide.said("applied twice"));

  // The same squares against k on other axes, and at k = 0, where every phase is +1: a + b, a and
  // c have phases exp(2 pi i k.L) of -1 only where k.L is a half.
  const struct {
    std::string k;
    std::set<std::string> warned;
  } squares[] = {{"0 0 0", {}},
                 {"0 0 0.5", {"4"}},
                 {"0 0.5 0", {"2"}},
                 {"0.5 0.5 0", {"3"}},
                 {"0.5 0.5 0.5", {"3", "4"}}};
  for (const auto& [k, warned] : squares) {
    const WholeRun run = runTalvex(collinear(group, k, "Q MSYM 2 1\nQ MSYM 3 -1\n"));
    ASSERT_EQ(run.status, 0) << k << run.screen;
    for (const std::string op : {"2", "3", "4"}) {
      // Both outcomes are checked for each operator. At k = (0.5, 0.5, 0), a + b gives k.L = 1 and
      // phase +1, so operator 2 is quiet, while a gives a half and operator 3 is named. Operator 4
      // is judged too, although the cards give signs only for 2 and 3.
      EXPECT_EQ(run.said(" WARNING ** operator " + op + " of the magnetic group, applied twice"),
                warned.contains(op))
          << "k = " << k << ", operator " << op;
    }
  }

  // The moments of a collinear structure have one direction, THET and PHI, and no THE1 or PHI1.
  for (const char* second : {"THE1", "PHI1"}) {
    // The request comes from the L VARY MN ANGS card at the end of the collinear cards, which
    // names neither angle itself.
    EXPECT_TRUE(glide.listed("Ignored request to vary parameter MN  " + std::string(second) +
                             " - a collinear structure has no second direction"));
  }
}

}  // namespace
}  // namespace talvex
