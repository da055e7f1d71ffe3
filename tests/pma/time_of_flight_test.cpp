/*
 * Simulates counts for two time-of-flight banks and two phases with peak function 2, then refines
 * them from displaced starts, once with function 2 and once with function 92. The cards for all
 * three runs come from twoBanks, so they differ only in the function number and the displaced
 * starts. The counts have to be simulated before refineWith is called, since both fits use the
 * same ones.
 */
#include <gtest/gtest.h>

#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using namespace sample;

/// Two banks, whose widths differ in each of two phases, so that each pair needs its own grid.
std::string twoBanks(const std::string& function) {
  // Each of the four calls passes its own variance, 60 and 90 in the first phase, 120 and 150 in
  // the second, so a width taken from the wrong pair of phase and source shows in the results.
  const auto peak = [&function](const std::string& source, const std::string& variance) {
    return "L PKFN " + source + " TYPE " + function +
           "\nL PKFN SWCH 2 2 0.6\nL PKFN TAUF 7 3 2\nL PKFN TAUS 7 6 5\nL PKFN SIGM 5 20 " +
           variance + " 1\nL PKFN GAMM 15 1 2 0\nL VARY " + source + " SIGM 2 " + source +
           " TAUS 2 " + source + " GAMM 2\n";
  };
  return R"(I NCYC 12 PRIN 0 PVAL 2
L SORC TF TF
L PKCN *S1 TYPE 1
L PKCN 20 -1
L THE2 150
L RTYP 3 8000 30000 0.001
L ZERO 2
L BACK 2 100
L PKCN *S2 TYPE 1
L PKCN 15 0
L THE2 90
L RTYP 3 6000 19000 0.001
L ZERO -3
L BACK 2 100
L SCAL 100000 100000
L VARY *S1 SCAL *S1 ZERO 1 *S2 SCAL
)" + kRutileLattice +
         kRutileAtoms + "F *S2 TI 1 -0.3438\nF O 1 0.5803\nL REFI RIET\nL PKFN NFFT 2\n" +
         peak("*S1", "60") + peak("*S2", "90") + "L VARY ALL CELL O X\n" +
         replaced(replaced(kPericlase, kGaussianPeak, ""), "L REFI",
                  "F *S2 MG 1 0.5375\nF O 1 0.5803\nL REFI") +
         peak("*S1", "120") + peak("*S2", "150");
}

TEST(TimeOfFlight, TheGridFunctionRefinesLikeFunction2) {
  const ScratchFolder folder;
  simulateCounts(twoBanks("2"));
  // A* is the reciprocal of the squared cell edge: 1 / 4.594^2 = 0.0474.
  const struct {
    std::string name;
    int phase, source;
    double truth;
  } parameters[] = {{"SIGM 2", 1, 1, 60},  {"SIGM 2", 1, 2, 90},
                    {"SIGM 2", 2, 1, 120}, {"SIGM 2", 2, 2, 150},
                    {"TAUS 2", 1, 1, 5},   {"GAMM 2", 1, 1, 2},
                    {"GAMM 2", 2, 2, 2},   {"ZERO 1", 1, 1, 2},
                    {"O X", 1, 1, 0.305},  {"A*", 1, 1, 1 / (4.594 * 4.594)}};
  const auto refineWith = [&](const std::string& function) {
    std::string start = twoBanks(function);
    for (const auto& [from, to] : Replies{{"20 60", "20 75"},
                                          {"20 150", "20 120"},
                                          {"7 6 5", "7 6 6"},
                                          {"15 1 2", "15 1 2.5"},
                                          {"4.594 4.594", "4.595 4.595"},
                                          {"0.305 0.305", "0.3 0.3"}}) {
      start = replaced(start, from, to);
    }
    const WholeRun run = runTalvex(start);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_NEAR(run.total("Chi^2"), 1, 0.08) << function;
    std::vector<RefinedValue> values;
    for (const auto& p : parameters) values.push_back(refinedValue(p.name, p.phase, p.source));
    return values;
  };

  const std::vector<RefinedValue> direct = refineWith("2");
  const std::vector<RefinedValue> grid = refineWith("92");
  for (std::size_t i = 0; i < direct.size(); ++i) {
    SCOPED_TRACE(parameters[i].name);
    EXPECT_NEAR(direct[i].value, parameters[i].truth, 3.5 * direct[i].esd);
    // The noise in the counts is common to both fits, so they must agree far better with each
    // other than with the truth: for an esd of 1, within 0.2 instead of 3.5.
    EXPECT_NEAR(grid[i].value, direct[i].value, 0.2 * direct[i].esd);
    EXPECT_NEAR(grid[i].esd, direct[i].esd, 0.02 * direct[i].esd);
  }
}

}  // namespace
}  // namespace talvex
