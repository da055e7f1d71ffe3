/*
 * Shows that refined values whose parameters had no card at the start are written to the new file
 * and read back from it. One deck builder serves both the simulation and the first run: with extra
 * cards it gives the data their true values, and without them it gives the run its start. The
 * second run takes run.kdn from the first, so the order is fixed.
 */
#include <gmock/gmock.h>

#include "support/whole_run.h"

namespace talvex {
namespace {

/// Two sources and two phases. `instrument` and `secondPhase` are further L cards.
std::string cardsWith(const std::string& instrument, const std::string& secondPhase) {
  const std::string shapes = R"(L REFI RIET
L PKFN *S1 TYPE 1
L PKFN SIGM 25 0.03 -0.05 0.09
L PKFN *S2 TYPE 1
L PKFN SIGM 25 0.03 -0.05 0.12
)";
  // Both arguments are pasted in as whole cards, so each must be empty or end with a newline.
  // instrument lands before the first ** and secondPhase at the very end.
  return R"(I NCYC 12 PRIN 0 PVAL 2
L SORC CN CN
L PKCN TYPE 1
L WVLN 1.9
L RTYP 3 20 100 0.1
L ZERO 0
L BACK 2 200 20
L PKCN *S2 TYPE 2
L WVLN 2.4
L RTYP 3 20 100 0.1
L BACK 5 20 100 50 130 100 90
L SCAL 40000 30000
L VARY *S1 SCAL *S2 ALL BACK *S2 ZERO 1
)" + instrument +
         "**\nC 5 5 5 90 90 90\nS GRUP 221\nA NA 0 0 0 0.5\nF NA 1 0.36\nF *S2 NA 1 0.36\n" +
         shapes +
         "**\nC 3.9 3.9 3.9 90 90 90\nS GRUP 221\nA K 0 0 0 0.5\nF K 1 0.37\nF *S2 K 1 0.37\n" +
         shapes + "L VARY SPHA *S2 TFAC *S1 ZERO 1 *S2 PKCN 1\n" + secondPhase;
}

TEST(Restart, ValuesThatHadNoCardComeBack) {
  const ScratchFolder folder;
  simulateCounts(cardsWith("L *S2 ZERO 0.04\nL *S1 *P2 ZERO -0.05\nL *S2 *P2 WVLN 2.402\n",
                           "L SPHA 0.8\nL TFAC *S2 TYPE 1 0.7\n"));
  const WholeRun first = runTalvex(cardsWith("", ""));
  ASSERT_EQ(first.status, 0) << first.screen;
  EXPECT_NEAR(first.total("Chi^2"), 1, 0.1);
  const struct {
    std::string name;
    int phase;
    int source;
    double truth;
  } parameters[] = {{"ZERO 1", 1, 2, 0.04},
                    {"ZERO 1", 2, 1, -0.05},
                    {"PKCN 1", 2, 2, 2.402},
                    {"SPHA", 2, 1, 0.8},
                    {"TFAC", 2, 2, 0.7}};
  for (const auto& [name, phase, source, truth] : parameters) {
    const RefinedValue refined = refinedValue(name, phase, source);
    EXPECT_NEAR(refined.value, truth, 4 * refined.esd) << name;
  }

  // The statistics of a single cycle are those of the values that were read.
  const std::string renewed = withInstructions(readFile("run.kdn"), "I NCYC 1 PRIN 0");
  const WholeRun second = runTalvex(renewed);
  EXPECT_NEAR(second.total("Chi^2"), first.total("Chi^2"), 0.002) << renewed;
  // run.kdn is now the file of the second run, and equal line counts mean that a further restart
  // neither drops cards nor adds them again.
  EXPECT_EQ(std::ranges::count(readFile("run.kdn"), '\n'), std::ranges::count(renewed, '\n'));
}

}  // namespace
}  // namespace talvex
