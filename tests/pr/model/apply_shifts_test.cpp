/*
 * Checks which variables a set of cards makes and what happens to the parameters when shifts are
 * applied to them. Most tests build a RunWithVariables from card text, hand one shift for each
 * basic variable to shiftBy, and then look at the model in run, at the listing and at the refined
 * values. The shifts go by position, in the order in which makeVariables numbered the variables:
 * phase by phase, with the scales and backgrounds at the end of the first phase.
 */
#include "pr/model/apply_shifts.h"

#include <gmock/gmock.h>

#include <limits>

#include "pr/model/parameters.h"
#include "pr/setup/run_setup.h"
#include "pr/setup/variable_setup.h"
#include "support/scratch_folder.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

/// A neutron source with a refinable wavelength, and an X-ray source with a fixed background.
const std::string kSources = R"(I NCYC 0
L SORC CN LX
L PKCN *S1 TYPE 2
L WVLN 1.5
L RTYP 3 15 35 1
L ZERO 0.25
L BACK 2 100 5
L PKCN *S2 TYPE 1
L WVLN 1.5405 1.5443
L RTYP 3 15 25 1
L BACK -1 10 5 60 7
L SCAL 4 2
)";
const std::string kCell = "**\nC 4 4 4 90 90 90\nS GRUP 221\n";
const std::string kPeaks = R"(L PKFN *S1 TYPE 1
L PKFN SIGM 9 0 0 0.09
L PKFN *S2 TYPE 2
L PKFN SIGM 9 0 0 0.004
L PKFN GAMM 9 0.05 0.05
)";
// Has no atoms and no L REFI card, so a test that uses it must add the L REFI card itself.
const std::string kLattice = kCell + kPeaks;
const std::string kAtoms = R"(A V 0 0 0 0.5
A O1 0.5 0.5 0.5 0.5
A O2 0.25 0.25 0 0.5
F *S1 V 1 -0.04
F *S1 O 1 0.58
F *S2 V 1 23
F *S2 O 1 8
)";
const std::string kStructure = kCell + kAtoms + kPeaks + "L REFI RIET\n";

/// A run with its variables made. Setting it up as a simulation spares it the observation files.
struct RunWithVariables : ScriptedConsole {
  // The base class and the members are built before this body runs, so the scratch folder is there
  // when the cards are written. The text given to the console is the name of that same file.
  explicit RunWithVariables(const std::string& cards) : ScriptedConsole("run.kdf\n") {
    writeFile("run.kdf", cards);
    SETUP_TALVEX(run);
    // Cleared after the set-up and before makeVariables, so that the variables are made as for a
    // refinement.
    run.control.calculateOnly = false;
    makeVariables(run);
  }

  /// The names of one phase's variables without their blanks, each with any source but the first.
  std::string names(int phase) const {
    std::string text;
    for (const LsqParameterTable::Variable& variable : run.variables.variables) {
      if (variable.code.phase != phase) continue;
      std::string name = PARNAM(run.vocabulary, variable.code).joined();
      std::erase(name, ' ');
      text += (text.empty() ? "" : " ") + name + (variable.code.source > 1 ? "/2" : "");
    }
    return text;
  }

  /// Gives the basic variables these shifts, each with an esd of 0.5.
  double shiftBy(const std::vector<double>& shifts) {
    // Drops what the set-up has listed, so that later checks see only what applying the shifts
    // writes.
    page.text.clear();
    const int count = run.variables.basicCount();
    // Stops a test whose shifts do not match its cards, for instance when a constraint leaves
    // fewer basic variables than expected.
    if (count != countOf(shifts)) throw std::logic_error("wrong number of shifts");
    return APSHPR(run, MATSET(count), {shifts, std::vector(count, 0.5)}, &refinedValues);
  }

  // The order of these members matters: run holds on to files, so files must be built before it
  // and destroyed after it.
  ScratchFolder folder;
  FileTable files{listing};
  Run run{listing, files};
  CapturedText refinedValues;
};

// Parameters fixed by symmetry get no variable: V and O1 have no coordinates in the list, and O2
// at 0.25 0.25 0 has X and Y but no Z. The second source has no BACK, since its background is a
// fixed table.
TEST(RunVariables, FixOnlyRefinesJustWhatExistsAndHasAnEffect) {
  RunWithVariables test(
      kSources + "L FIX ONLY\n" + kStructure + kLattice +
      "L REFI CAIL\nL EXTN *S1 TYPE 1 2\nL FIX ONLY ALL INTS ALL PKFN *S2 ALL PKFN\n");
  EXPECT_EQ(test.names(1),
            "TFAC TFAC/2 A* B* C* SPHA VSCAT VSITE VITF O1SCAT O1SITE O1ITF O2X O2Y O2SCAT O2SITE "
            "O2ITF ZERO1 PKCN1 SIGMU SIGMV SIGMW ZERO1/2 SIGMU/2 SIGMV/2 SIGMW/2 GAMM1/2 GAMM2/2 "
            "SCAL BACK1 BACK2 SCAL/2");
  EXPECT_EQ(test.names(2), "TFAC TFAC/2 A* B* C* EXTN SPHA");

  for (int v = 0; v < test.run.variables.variableCount(); ++v) {
    // Variable and parameter must point at each other. A variable may have no single parameter
    // behind it, and then there is nothing to compare.
    const Refinable* parameter = parameterOf(test.run, test.run.variables.variables[v].code);
    EXPECT_TRUE(parameter == nullptr || parameter->variable == v) << v;
  }
  // Counted from 0 in the list above, 13 is O2Y and 31 is SCAL/2, the last one of the first phase.
  EXPECT_EQ(test.run.phases[0].crystal.atoms[2].coordinates[1].variable, 13);
  EXPECT_EQ(test.run.sources[1].scale.variable, 31);
}

TEST(RunVariables, ReflectionsHaveWhatTheirPhaseRefines) {
  const std::pair<std::string, const char*> cases[] = {
      {kLattice + "L REFI CAIL\n", "INTS1 INTS2 INTS3"},
      {kLattice + "L REFI APES\n", "INTS1 SIGS1 INTS2 SIGS2 INTS3 SIGS3"},
      {kCell + kAtoms + kPeaks + "L REFI SAPS\n", "SIGS1 SIGS2 SIGS3"},
      {kStructure, ""},
  };
  for (const auto& [phase, expected] : cases) {
    EXPECT_EQ(RunWithVariables(kSources + phase + "L VARY ALL FAM4\n").names(1), expected);
  }
}

TEST(RunVariables, ABadCardStopsTheSetUp) {
  EXPECT_THAT(stopMessage([] { RunWithVariables(kSources + kStructure + "L VARY *S1 GAMM 1\n"); }),
              HasSubstr("fatal error"));
}

TEST(ApplyingShifts, MovesEachParameterOnceAndListsIt) {
  RunWithVariables test(kSources + "L VARY *S2 SCAL\nL FUDG *S2 SCAL 0.5\n" + kStructure +
                        "L VARY A* O2 X O SCAT\n");
  // The shifts are for A*, O2 X, O SCAT and the scale of the second source. The result is the
  // largest shift over its esd, 1 / 0.5 = 2, taken before the L FUDG factor halves the step of the
  // scale from 2 to 1.5.
  EXPECT_EQ(test.shiftBy({-0.0225, 0.125, 0.02, -1}), 2);
  const Crystal& crystal = test.run.phases[0].crystal;
  // A* goes from 1/16 = 0.0625 to 0.04 = 1/25, so the edge becomes 5. Side 1 is checked because it
  // has to follow side 0 in a cubic cell, as Y follows X for O2 below.
  EXPECT_NEAR(crystal.cell.direct.side[1], 5, 1e-5);
  EXPECT_EQ(crystal.atoms[2].coordinates[0].value, 0.375);
  EXPECT_EQ(crystal.atoms[2].coordinates[1].value, 0.375);
  EXPECT_FLOAT_EQ(crystal.factors.bySource[0][crystal.atoms[2].factor].multiplier.value, 0.6F);

  EXPECT_THAT(test.listed(), HasSubstr("\n  O2     X        Y        SCAT  \n"
                                       "   NEW     0.38     0.38     0.60\n"));
  EXPECT_THAT(test.listed(),
              HasSubstr("\n     2     1      SCAL    1.5000       0.50000       -1.0000    "
                        "    2.0000        2.0000    \n"));
  EXPECT_THAT(
      test.refinedValues.text,
      HasSubstr("\n  1      2         SCAL      1.50000      0.500000      -2.00000     \n"));
}

TEST(ApplyingShifts, ReachesAScatteringLengthThatFollowsAnother) {
  RunWithVariables test(kSources + kStructure + "L VARY ALL SCAT\n" + kStructure +
                        "L RELA 1 2 *P1 O1 SCAT 1 O1 SCAT\nL VARY O1 SCAT\n");
  // The basic variables are the V length of the first phase and the O length of the second. The
  // first O length follows at half the shift: 0.58 + 0.2 / 2 = 0.68, against 0.58 + 0.2 = 0.78.
  test.shiftBy({0, 0.2});
  for (const auto& [phase, expected] : {std::pair(0, 0.68F), std::pair(1, 0.78F)}) {
    EXPECT_FLOAT_EQ(test.run.phases[phase].crystal.factors.bySource[0][1].multiplier.value,
                    expected);
  }
}

TEST(ApplyingShifts, TheFirstPhaseMovesTheInstrumentOfPhasesWithoutTheirOwnVariable) {
  RunWithVariables test(kSources + "L VARY ZERO 1 PKCN 1\n" + kStructure + kStructure + kStructure +
                        "L VARY ZERO 1\n");
  // ZERO 1 starts at 0.25 and PKCN 1 at the wavelength 1.5. The second phase takes both shifts of
  // the first, giving 0.375 and 1.25. The third has its own ZERO 1, giving 0.75, but still takes
  // PKCN 1 from the first.
  test.shiftBy({0.125, -0.25, 0.5});
  std::vector<Real> zeros;
  for (const Phase& phase : test.run.phases) {
    zeros.push_back(phase.sources[0].centre.zero.value);
    EXPECT_EQ(phase.sources[0].centre.coefficients[0].value, 1.25);
    EXPECT_EQ(phase.sources[0].centre.coefficients[0].esd, 0.5);
    EXPECT_EQ(phase.sources[1].centre.zero.value, 0);
  }
  EXPECT_THAT(zeros, ElementsAre(0.375, 0.375, 0.75));
  EXPECT_THAT(test.listed(), HasSubstr("\n Phase  3 :\n"));
}

TEST(ApplyingShifts, KeepsCorrectionsPositive) {
  RunWithVariables test(kSources + kStructure +
                        "L PROR *S1 TYPE 1 0.5 0 0 1\nL EXTN TYPE 1 2\nL VARY EXTN PROR\n");
  // The shifts would give 2 - 3 = -1 for the extinction and 0.5 - 0.5 = 0 for the texture. Both
  // end at 0.001, so zero is replaced just as a negative value is.
  test.shiftBy({-3, -0.5});
  EXPECT_EQ(test.run.phases[0].sources[0].extinction.coefficient.value, 0.001F);
  EXPECT_EQ(test.run.phases[0].sources[0].texture.coefficient.value, 0.001F);
  EXPECT_THAT(test.listed(), HasSubstr("Reset extinction parameter for phase 1 and source 1"));
}

TEST(ApplyingShifts, ADivergingParameterStopsTheRunByName) {
  // 3e38 still fits a float, but the L FUDG factor of 2 makes it 6e38, beyond the largest float of
  // about 3.4e38. The check therefore has to look at the value after the factor is applied.
  for (const double shift : {std::numeric_limits<double>::quiet_NaN(), 1e39, 3e38}) {
    RunWithVariables test(kSources + kStructure + "L VARY *S2 GAMM 2\nL FUDG *S2 GAMM 2 2\n");
    EXPECT_THAT(stopMessage([&] { test.shiftBy({shift}); }), HasSubstr("GAMM 2    *S2 *P1"));
  }
}

}  // namespace
}  // namespace talvex
