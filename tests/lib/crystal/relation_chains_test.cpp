/*
 * Checks how linear relations between parameters are kept as rings of linked members with ratios.
 * RELPAR ties two parameters at a time, RELSM3 and RELSM6 derive such ties from a symmetry
 * rotation, and valueOf follows the links to read one parameter off another.
 */
#include "lib/crystal/relation_chains.h"

#include <gmock/gmock.h>

#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::Each;
using testing::HasSubstr;

/// The value that the chains give parameter `j` when parameter `i` is 1.
double valueOf(const RelationChains& chains, int j, int i) {
  // Ratio times parameter is the same all round a ring, so with i at 1, j is ratio[i] / ratio[j].
  // The walk also ends on a negative link or back at i.
  int member = chains.link[i];
  while (member >= 0 && member != j && member != i) member = chains.link[member];
  EXPECT_EQ(member, j) << "not tied";
  return chains.ratio[i] / chains.ratio[j];
}

TEST(RelationChains, JoinedCyclesKeepEveryRatioUntilOneIsContradicted) {
  RelationChains chains(6);
  // Each call equates two products of coefficient and parameter: here 2 * p0 = 1 * p1.
  RELPAR(chains, 0, 2, 1, 1);
  RELPAR(chains, 2, 1, 3, -3);
  RELPAR(chains, 4, 1, 0, 5);
  RELPAR(chains, 3, 1, 5, 2);
  RELPAR(chains, 1, 3, 2, 1);
  RELPAR(chains, 4, 6, 2, 5);  // follows from the others
  const double expected[] = {1, 2, 6, -2, 5, -1};
  for (int i = 1; i < 6; ++i) EXPECT_DOUBLE_EQ(valueOf(chains, i, 0), expected[i]) << i;

  // p0 = p5 contradicts p5 = -p0, so only zero fits and the whole ring becomes fixed.
  RELPAR(chains, 0, 1, 5, 1);
  EXPECT_THAT(chains.link, Each(RelationChains::kFixed));
}

TEST(RelationChains, AThreefoldAxisGivesTheHexagonalMetric) {
  RelationChains chains(6);
  RELSM6(chains, {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}});
  EXPECT_DOUBLE_EQ(valueOf(chains, 1, 0), 1);
  EXPECT_DOUBLE_EQ(valueOf(chains, 5, 0), 0.5);
  EXPECT_TRUE(chains.isFree(2) && chains.isFixed(3) && chains.isFixed(4));
}

TEST(RelationChains, ATwofoldAxisHoldsASiteOnItsLine) {
  RelationChains chains(3);
  RELSM3(chains, {{-1, 1, 0}, {0, 1, 0}, {0, 0, -1}});  // x, 2x, 0
  EXPECT_DOUBLE_EQ(valueOf(chains, 1, 0), 2);
  EXPECT_TRUE(chains.isFixed(2));
}

TEST(RelationChains, ARelationOfThreeTermsStopsTheRun) {
  // The first row minus the unit matrix involves three parameters, which no ratio of two can
  // express.
  const Mat3 skewMirror({-1, -1, -1}, {0, 1, 0}, {0, 0, 1});
  RelationChains three(3), six(6);
  EXPECT_THAT(stopMessage([&] { RELSM3(three, skewMirror); }),
              HasSubstr("minus unit matrix is   -2.00   -1.00   -1.00"));
  EXPECT_THAT(stopMessage([&] { RELSM6(six, skewMirror); }), HasSubstr("in RELSM6 finding"));
}

}  // namespace
}  // namespace talvex
