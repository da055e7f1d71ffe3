/*
 * Checks how the cell is built from C cards and symmetry, and how its esds are carried along.
 * Crystals are read from short texts, and their metric is tested against Cartesian axes, against
 * the operators of the group, or against values worked out by hand. Where symmetry ties or fixes a
 * parameter, the card's value gives way, and the listing says so if the two differ. Cells that
 * cannot exist stop the run, while faults in esds are only counted.
 */
#include <gmock/gmock.h>

#include "support/crystal_cards.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

TEST(Cell, TriclinicCellAgreesWithItsCartesianAxes) {
  const CellParameters cell = CrystalFromCards("C 5.1 6.2 7.3 81 97 112").crystal.cell;
  // Transposing turns the columns of the matrix into rows, so that axes[0], axes[1] and axes[2]
  // are a, b and c in Cartesian form.
  const Mat3 axes = TRANSQ(cell.direct.toOrthogonal);
  const Mat3 duals = TRANSQ(cell.reciprocal.toOrthogonal);
  EXPECT_NEAR(SCALPR(axes[0], axes[1]), 5.1 * 6.2 * std::cos(RADIAN(112)), 1e-10);
  EXPECT_NEAR(SCALPR(axes[1], axes[2]), 6.2 * 7.3 * std::cos(RADIAN(81)), 1e-10);
  EXPECT_NEAR(cell.direct.volume, DETER3(axes), 1e-9);
  // Each direct axis has product 1 with its own reciprocal axis and 0 with the others, so there is
  // no factor of 2 pi.
  EXPECT_TRUE(GMSAME(axes * TRANSQ(duals), Mat3::identity(), 1e-12));

  const Vec3 h(2, -1, 3);
  const Vec3 cartesian = ORTHO::toOrthogonal(cell, Space::kReciprocal, h);
  // The length from the metric and the length from Cartesian components must agree, and the way
  // back must return the same h.
  EXPECT_NEAR(square(VCTMOD(cell.reciprocal, h)), SCALPR(cartesian, cartesian), 1e-12);
  EXPECT_TRUE(GMSAME(ORTHO::fromOrthogonal(cell, Space::kReciprocal, cartesian), h, 1e-12));
}

TEST(Cell, SymmetrySuppliesWhatItDetermines) {
  // A later C card replaces an earlier one, and zeros or wrong values are made good. Y,X,-Z swaps
  // a and b but turns c round, so beta is 180 - 80 = 100. In the last case half of a is 3 and b is
  // 5, so cos gamma is -3/5 and gamma is 126.8699.
  const struct {
    std::string cards;
    std::array<double, 6> expected;
    std::string listed;
  } cases[] = {
      {"S GRUP 75\nC 9 9 9\nC 5 0 7", {5, 5, 7, 90, 90, 90}, "  b   =  a  \n"},
      {"S GRUP 191\nC 5 1 7 1 1 90", {5, 5, 7, 90, 90, 120}, "gamma= 120\n"},
      {"S GRUP 225\nC 4", {4, 4, 4, 90, 90, 90}, "alpha = 90\n"},
      {"S Y,Z,X\nC 5 0 0 57", {5, 5, 5, 57, 57, 57}, " beta=alpha\n"},
      {"S Y,Z,X\nC 5 0 0 90", {5, 5, 5, 90, 90, 90}, " beta=alpha\n"},
      {"S -Y,-X,-Z\nC 5 0 7 80 0 100", {5, 5, 7, 80, 80, 100}, " beta=alpha\n"},
      {"S Y,X,Z\nC 5 0 7 80 0 100", {5, 5, 7, 80, 80, 100}, " beta=alpha\n"},
      {"S Y,X,-Z\nC 5 0 7 80 0 100", {5, 5, 7, 80, 100, 100}, " beta=alpha\n"},
      // A lone two-fold axis along a on oblique axes: b projects on to half of a.
      {"S X-Y,-Y,-Z\nC 6 5 7 80", {6, 5, 7, 80, 90, 126.869898}, "gamma= 126.8699\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    const CrystalFromCards read(c.cards);
    const CellParameters& cell = read.crystal.cell;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(cell.direct.parameter(i), c.expected[i], 1e-6);
    EXPECT_THAT(read.console.listed(), HasSubstr(c.listed));
    const Vec3 h(1, 2, 3);
    for (const SymmetryOperator& op : read.crystal.symmetry.operators) {
      // Reflections related by an operator must have the same length. This fails if any parameter
      // does not fit the symmetry, even one that the expected values got wrong too.
      EXPECT_NEAR(VCTMOD(cell.reciprocal, h * op.rotation), VCTMOD(cell.reciprocal, h), 1e-12);
    }
  }
}

TEST(Cell, ACardValueThatSymmetryOverrulesIsNamed) {
  // A zero or missing value was not given and so is not overruled. Differences of rounding size,
  // such as 5.00001 for 5 or 120.0001 for 120, pass without a message.
  const struct {
    std::string cards;
    std::vector<std::string> named;
  } cases[] = {
      // A rhombohedral cell on rhombohedral axes under the symbol of hexagonal axes.
      {"S GRUP R -3 C\nC 5.3 5.3 5.3 80 80 80",
       {"gives alpha   80.00000, which the symmetry makes  90.00000",
        "gives beta   80.00000, which the symmetry makes  90.00000",
        "gives gamma   80.00000, which the symmetry makes 120.00000"}},
      {"S GRUP 75\nC 5 5.2 7 90 90 90", {"gives b    5.20000, which the symmetry makes   5.00000"}},
      {"S GRUP 191\nC 5 5 7 90 90 120", {}},
      {"S GRUP 191\nC 5 5.00001 7 90 90 120.0001", {}},
      {"S GRUP 191\nC 5 0 7", {}},
      {"S GRUP 225\nC 4", {}},
      {"S Y,Z,X\nC 5 5 5 57 57 57", {}},
      {"S Y,Z,X\nC 5 5 5 57 58 57", {"gives beta   58.00000, which the symmetry makes  57.00000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    const CrystalFromCards read(c.cards);
    const std::string listed = read.console.listed();
    for (const std::string& named : c.named) EXPECT_THAT(listed, HasSubstr(named));
    const std::string marker = "which the symmetry makes";
    // Counts the messages, so that a parameter named without reason fails the test as well as one
    // left out.
    size_t count = 0;
    for (size_t at = listed.find(marker); at != std::string::npos;
         at = listed.find(marker, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.named.size());
  }
}

TEST(Cell, AnImpossibleCellStopsTheRun) {
  // The last three angles are each possible alone, but they add up to 360 degrees, so the axes lie
  // in a plane and the volume is zero.
  const std::pair<std::string, std::string> cases[] = {
      {"N no cell", "need card starting \"C\" with cell parameters"},
      {"C 5 0 7 90 90 90", "b found zero"},
      {"C 5 6 7 90 90", "gamma found zero"},
      {"C 5 -6 7 90 90 90", "no cell is possible with the \"C\" card's b"},
      {"C 1E30 6 7 90 90 90", "card's a"},
      {"C 5 6 7 90 180 90", "card's beta"},
      {"C 5 6 7 120 120 120", "card's alpha beta gamma"},
  };
  for (const auto& [cards, message] : cases) {
    ScriptedConsole console;
    const CardSection section = sectionOf(cards);
    // SYMOP runs inside the call too, so a stop there would also be caught and shown.
    const std::string stop =
        stopMessage([&] { RECIP(section, SYMOP(section, console.listing), console.listing); });
    // Part of the explanation may be in the listing and part in the stop, so both are searched
    // together.
    EXPECT_THAT(stop + console.listed(), HasSubstr(message));
    // The message alone is not enough, as it could be listed while the run went on.
    EXPECT_NE(stop, "did not stop");
  }
}

// The esd of 0.5 given for alpha vanishes, because the symmetry fixes that angle at 90.
TEST(CellEsds, PassToTiedParametersAndProducts) {
  const CrystalFromCards hexagonal("S GRUP 191\nC 5 5 7\nC SD 0.001 0 0.002 0.5");
  EXPECT_EQ(hexagonal.errors(), 0);
  const auto near = [](std::vector<double> v) {
    return testing::Pointwise(testing::DoubleNear(1e-9), v);
  };
  const CellEsds esds = currentEsds(hexagonal.crystal.cell);
  EXPECT_THAT(esds.parameters, near({0.001, 0.001, 0.002, 0, 0, 0}));
  // An esd of a squared is 2 x 5 x 0.001 = 0.01, and of c squared 2 x 7 x 0.002 = 0.028. For the
  // product of a and b the cosine of 120 degrees halves 0.01 to 0.005, since a and b move
  // together.
  EXPECT_THAT(esds.products, near({0.01, 0.01, 0.028, 0, 0, 0.005}));
  EXPECT_EQ(hexagonal.newCards("C"),
            "C    5.000000    5.000000    7.000000  90.00000  90.00000 120.00000\n"
            "C SD   0.001000   0.001000   0.002000   0.00000   0.00000   0.00000\n");

  // These angles are 90 by value but not by symmetry, so their common esd of 0.02 is kept.
  const CrystalFromCards square("S Y,Z,X\nC 5 0 0 90\nC SD 0.001 0 0 0.02");
  EXPECT_THAT(currentEsds(square.crystal.cell).parameters,
              near({0.001, 0.001, 0.001, 0.02, 0.02, 0.02}));

  // The same relation backwards: 0.01 / (2 x 5) = 0.001 for a and 0.028 / (2 x 7) = 0.002 for c.
  // The new card keeps to products, as it was given.
  const CrystalFromCards products("S GRUP 75\nC 5 5 7\nC SD PROD 0.01 0 0.028");
  EXPECT_THAT(products.console.listed(),
              HasSubstr(" esd's              0.0010              0.0020"));
  EXPECT_THAT(products.newCards("C"),
              HasSubstr("C SD PROD    0.0100    0.0100    0.0280    0.0000    0.0000    0.0000\n"));
}

TEST(CellEsds, FaultyCardsAreCounted) {
  // In this group a, b and c are free and the angles fixed. A zero for a is therefore missing, but
  // no esd is asked for the angles. A seventh number counts as two errors.
  const std::tuple<std::string, int, std::string> cases[] = {
      {"C SD 0 0.001 0.001", 1, "ESD FOR   a   REQUIRED BUT NOT GIVEN"},
      {"C SD PROD 0 0.1 0.1", 1, "ESD FOR QUADRATIC PRODUCT A REQUIRED BUT NOT GIVEN"},
      {"C SD XYZ 1", 1, "WORD XYZ  following \"SD\"  on \"C\" card not recognised"},
      {"C SD 1 1 1 1 1 1 1", 2, "reading numbers from \"C SD\" card"},
  };
  for (const auto& [card, count, message] : cases) {
    const CrystalFromCards read("S GRUP 47\nC 5 6 7\n" + card);
    EXPECT_EQ(read.errors(), count) << card;
    EXPECT_THAT(read.console.listed(), HasSubstr(message));
  }
}

}  // namespace
}  // namespace talvex
