/*
 * Checks how reflections that overlap are tied before a refinement without atoms: which ties are
 * strict, which are slack, and what a slack one adds to the normal matrix.
 */
#include "pr/extraction/overlap_groups.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pr/setup/run_setup.h"
#include "pr/setup/variable_setup.h"
#include "support/sample_cards.h"
#include "support/scratch_folder.h"
#include "support/scripted_console.h"

namespace talvex {
namespace {

TEST(OverlapGroups, TieCoincidingReflectionsStrictlyAndNeighboursLoosely) {
  const ScratchFolder folder;
  // 100 and 010 coincide, 001 lies 0.27 degrees below them, and 110 is far away.
  writeFile("a.kdf", sample::kNeutronSource + "**\nC 4 4 4.04 90 90 90\nS GRUP 47\nL REFI CAIL\n" +
                         sample::kGaussianPeak + "L SLIM 1 10\nL VARY INTS 1 INTS 2 INTS 3\n");
  writeFile("a.dat", "30 100\n");
  ScriptedConsole console("a\na\n");
  FileTable files(console.listing);
  talvex::Run run(console.listing, files);
  SETUP_TALVEX(run);
  EXPECT_NE(console.listed().find("for slack constraints=    10.000"), std::string::npos);

  FAM4PR::groupOverlaps(run, 0, run.requests);
  makeVariables(run);
  // Each of the three reflections has a variable, but the strict tie makes one follow another: 3 -
  // 1 = 2 basic variables.
  ASSERT_EQ(run.variables.variableCount(), 3);
  ASSERT_EQ(run.variables.basicCount(), 2);

  const Phase& phase = run.phases[0];
  const PawleyPair& pair = phase.pawley.pairs.at(0);
  EXPECT_EQ(pair.reflections, (std::array{0, 1}));
  const double distance = phase.reflections[1].position - phase.reflections[0].position;
  // At 0.27 degrees this is 0.75 * exp(1 - 0.675^2), about 1.29.
  const double weight = 3.0 / 4 * std::exp(1 - square(distance / (10 * 0.04)));
  EXPECT_NEAR(pair.weight, weight, 1e-4);

  NormalMatrix matrix = MATSET(2);
  PAWLS(run, 0, matrix);
  // A weighted squared difference of two intensities gives +weight on the diagonal and -weight
  // beside it.
  EXPECT_NEAR(matrix.ELEMAT(0, 0), weight, 1e-4);
  EXPECT_NEAR(matrix.ELEMAT(0, 1), -weight, 1e-4);
  EXPECT_EQ(matrix.rightHandSide(0), 0);
}

}  // namespace
}  // namespace talvex
