/*
 * Reads atom and temperature factor cards together with a cell and a space group, and checks the
 * atoms, the warnings and the new cards that follow. CrystalFromCards carries each text through
 * the whole reading and keeps the console, so a test can look at the crystal, the error count and
 * the listing. Tests of new cards change the crystal as a refinement would, write it with
 * newCards, and read that text again: the second crystal has to agree with the first.
 */
#include <gmock/gmock.h>

#include "lib/crystal/atom_site.h"
#include "lib/io/fields.h"
#include "support/crystal_cards.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

// No symmetry card goes with it, so no parameter of the cell is tied to another. The line break at
// the end lets further cards be appended directly.
const std::string kTriclinic = "C 5.1 6.2 7.3 81 97 112\n";

// Puts a parameter in the state that a refinement leaves, with a new value and esd, and with 0 in
// the member between them.
void refine(Refinable& parameter, double value, double esd) {
  parameter = {static_cast<Real>(value), 0, static_cast<Real>(esd)};
}

// Compares two ways to the same number: the multiplicity worked out for the site, and a count of
// the images that the operators put in one cell.
TEST(Atoms, MultiplicitiesMatchACountOfImagesInEveryGroup) {
  // An arbitrary value, chosen away from simple fractions so that x alone does not land on a
  // special position.
  const double x = 0.137;
  // General and special places for the different lattices: points, body diagonals, lines such as
  // x, 2x, 1/4, and the threefold axis at 1/3, 2/3. Many are special in some groups only, so each
  // group gets a mixture.
  const Vec3 positions[] = {{0, 0, 0},           {0.25, 0.25, 0.25}, {0.125, 0.125, 0.125},
                            {x, x, x},           {x, 0, 0.25},       {x, 2 * x, 0.25},
                            {1. / 3, 2. / 3, x}, {x, x + 0.5, 0},    {0, 0.25, x}};
  for (int number = 1; number <= 230; ++number) {
    ScriptedConsole console;
    const SymmetryOperators group =
        SYMOP(sectionOf("S GRUP " + std::to_string(number)), console.listing);
    for (const Vec3& position : positions) {
      EXPECT_EQ(multiplicityOf(group, siteAt(group, position)),
                countOf(imagesInCell(group, position)))
          << "group " << number << " at " << testing::PrintToString(position);
    }
  }
}

TEST(Atoms, ThirdsGivenToFourDecimalsLieOnTheAxis) {
  // 0.3333 is off by 3.3e-5, which has to count as the axis. If it did not, the threefold axis
  // would give three images for each one, and multiplicities of 3 and 6 instead of 1 and 2.
  for (const std::string group : {"143", "168", "191"}) {
    const CrystalFromCards read("S GRUP " + group + "\nC 5 5 7\nA O 0.3333 0.6667 0 1");
    EXPECT_EQ(read.crystal.atoms[0].multiplicity, group == "143" ? 1 : 2);
  }
}

TEST(Atoms, AnAtomJustOffASpecialPositionIsReported) {
  // On a hexagonal axis to three decimals, the three images lie 0.009 A apart.
  const std::string cell = "S GRUP 176\nC 9.39 9.39 6.875 90 90 120\n";
  // Turning 0.333, 0.667 about the axis gives 0.333, 0.666, which is 0.001 of 9.39 A away, or
  // 0.0094 A. Atom P lies exactly on the mirror at z = 1/4 and must not be named.
  const CrystalFromCards off(cell + "A CA1 0.333 0.667 0.01 1\nA P .36 .39 .25 1");
  EXPECT_EQ(off.errors(), 0);
  EXPECT_THAT(off.console.listed(),
              HasSubstr(" WARNING ** atom CA1  is 0.0094 A from its own image"));
  EXPECT_THAT(off.console.listed(), Not(HasSubstr("atom P ")));
  // Five decimals bring the images within 0.0001 A, which counts as on the axis. Atom X has its
  // mirror image at z = 0.3, some 0.7 A away, so it is an ordinary general position.
  const CrystalFromCards on(cell + "A CA1 0.33333 0.66667 0.01 1\nA X .36 .39 .2 1");
  EXPECT_THAT(on.console.listed(), Not(HasSubstr("from its own image")));
}

// The two positions are about 0.1 A apart, so the second card is taken as a correction, with a
// warning and no error. The B of 2 shows that the whole card counts, not just the coordinates.
TEST(Atoms, ASecondCardNearTheFirstReplacesIt) {
  const CrystalFromCards read(kTriclinic + "A O .1 .2 .3 1\nA O .12 .2 .3 2");
  EXPECT_EQ(read.errors(), 0);
  ASSERT_EQ(countOf(read.crystal.atoms), 1);
  EXPECT_EQ(read.crystal.atoms[0].isotropicB.value, 2);
  EXPECT_THAT(read.console.listed(), HasSubstr("WARNING ** second A card for atom O replaces"));
}

TEST(Atoms, LabelAndOccupancyAreOptional) {
  // Without a label the name less its digits serves, so FE1 and FE2 share FE. X has a label of its
  // own, with the occupancy after it. ER has no B and gets 0.
  const CrystalFromCards read(
      "S GRUP 2\n" + kTriclinic +
      "A FE1 0 0 0 0.5\nA FE2 .1 .2 .3 0.5 0.25\nA X .2 .2 .3 0.5 O .75\nA ER .3 .2 .3");
  EXPECT_EQ(read.errors(), 0);
  EXPECT_THAT(read.crystal.factors.labels, testing::ElementsAre("FE", "O", "ER"));
  EXPECT_THAT(
      read.console.listed(),
      HasSubstr("    1  FE1      0.0000    0.0000    0.0000    0.5000    1.0000   FE    1  0 -1\n"
                "    2  FE2      0.1000    0.2000    0.3000    0.5000    0.2500   FE  \n"));
  // The new cards leave out what the reading would supply: a label that follows from the name, and
  // an occupancy of 1.
  EXPECT_EQ(read.newCards("A"),
            "A FE1    0.00000   0.00000   0.00000   0.50000\n"
            "A FE2    0.10000   0.20000   0.30000   0.50000        0.25000\n"
            "A X      0.20000   0.20000   0.30000   0.50000 O      0.75000\n"
            "A ER     0.30000   0.20000   0.30000   0.00000\n");
}

TEST(Atoms, EachFaultIsOneInputError) {
  // Names count by four characters, so O1001 and O1002 are both O100, and as they lie far apart
  // the second is an error and no correction. An SD card has to follow its atom, and once one atom
  // has esd's, an atom without them is a fault.
  const std::pair<std::string, std::string> cases[] = {
      {"A O 0.1 O.2 0.3 1", "in coordinate O.2 on A card"},
      {"A O 0.1 0.2 0.3 1 0.5x", "in site occ factor 0.5x on A card"},
      {"A 1O 0.1 0.2 0.3 1", "as an atom label does not start with a letter"},
      {"A O1001 .1 .2 .3\nA O1002 .4 .2 .3", "second A card for atom O100"},
      {"A SD O .1 .1 .1", "A card with atomic positions for O   not found"},
      {"A O .1 .2 .3\nA SD O .1 .1 .1\nA N .2 .2 .3", "esd'sof atomic positions for N   not found"},
      {"A O .1 .2 .3\nT N 2 1 1 1", "N    is not an atom name"},
      {"A O .1 .2 .3\nT O 2 1 l 1", "l read for atf coeff"},
  };
  for (const auto& [cards, message] : cases) {
    const CrystalFromCards read(kTriclinic + cards);
    // The exact count shows that one fault does not set off further errors.
    EXPECT_EQ(read.errors(), 1) << cards;
    EXPECT_THAT(read.console.listed(), HasSubstr(message));
  }
}

TEST(Atoms, NoMoreThanTheLimitAreTaken) {
  std::string cards = kTriclinic;
  // The atoms share one position, which is accepted because their names differ.
  for (int i = 0; i < kMaxAtoms; ++i) cards += "A C" + std::to_string(i) + " .1 .2 .3\n";
  EXPECT_EQ(countOf(CrystalFromCards(cards).crystal.atoms), kMaxAtoms);
  EXPECT_THROW(CrystalFromCards(cards + "A O .1 .2 .3"), RunStopped);
}

// A card without an occupancy means 1, so a writer that left out a value because it rounds to zero
// would bring the atom back fully occupied.
TEST(NewAtomCards, KeepAnOccupancyAtOrNearZero) {
  for (const double occupancy : {0.0, 2e-7, -0.03, 1.0}) {
    CrystalFromCards first(kTriclinic + "A O .1 .2 .3 1 0.5\nA SD O 0.0002 0 0 0.1");
    refine(first.crystal.atoms[0].occupancy, occupancy, 0.01);
    const Atom atom = CrystalFromCards(first.newCards()).crystal.atoms[0];
    EXPECT_NEAR(atom.occupancy.value, occupancy, 1e-6);
    EXPECT_FLOAT_EQ(atom.occupancy.esd, 0.01F);
    EXPECT_FLOAT_EQ(atom.coordinates[0].esd, 0.0002F);
  }
}

TEST(NewAtomCards, KeepTiedCoordinatesOnTheirSite) {
  // The start is only just on (x, 2x, 1/4), and plain rounding would take it further off.
  CrystalFromCards first("S GRUP 194\nC 5 5 7\nA O 0.1234 0.2467 0.25 1");
  Atom& atom = first.crystal.atoms[0];
  // Makes sure that the start was recognised as the special site, since the rest of the test would
  // otherwise show nothing.
  ASSERT_EQ(atom.multiplicity, 6);
  // The refined y is 0.0001 short of 2x, as at the start. Rounding each to five decimals gives
  // 0.13341 and 0.26671, which are 0.00011 apart from that relation.
  refine(atom.coordinates[0], 0.133406, 0.001);
  refine(atom.coordinates[1], 0.266712, 0.002);
  const Atom again = CrystalFromCards(first.newCards()).crystal.atoms[0];
  EXPECT_EQ(again.multiplicity, 6);
  EXPECT_TRUE(GMSAME(again.position(), atom.position(), 1e-4));
}

// Describes the same isotropic motion in the units of each type and expects the same factor from
// all of them.
TEST(TemperatureFactors, EveryConventionCanDescribeOneSphere) {
  const double b = 1.5;
  // Copied out, because the crystal it comes from is gone at the end of the statement.
  const CellShape star = CrystalFromCards(kTriclinic).crystal.cell.reciprocal;
  const Vec3 h(2, -1, 3);
  for (int type = 0; type <= 5; ++type) {
    std::string card = "T O " + std::to_string(type);
    for (int i = 0; i < 6; ++i) {
      // For a sphere the off-diagonal terms are not zero on oblique axes: they are B times the
      // cosine of the reciprocal angle.
      const double bij = b * (i < 3 ? 1 : star.cosine[i - 3]);
      const double beta = b * star.products[i] / 4;
      // Indexed by type: types 1 and 2 take B, type 3 takes U, which is B over 8 pi squared, and
      // types 4 and 5 take beta, with the off-diagonal terms doubled in type 4. Type 0 gets zeros,
      // so its whole motion has to come from the B on the A card.
      const double inType[] = {0, bij, bij, bij / (8 * kPi * kPi), i < 3 ? beta : 2 * beta, beta};
      card += " " + std::to_string(inType[type]);
    }
    const CrystalFromCards read(kTriclinic + "A O .1 .2 .3 1.5\n" + card);
    const Atom& atom = read.crystal.atoms[0];
    // The tolerance allows for the six decimals that to_string puts on the card.
    EXPECT_NEAR(ANITF(atom, h), std::exp(-b * SCLPRD(star, h, h) / 4), 2e-5) << card;
    // Type 0 moves the isotropic B into the set and clears it, so that the motion is not held in
    // both.
    EXPECT_EQ(atom.isotropicB.value, type == 0 ? 0 : b);
    if (type == 0) {
      // Listed as the card of type 2 that would give the same set.
      std::string listed = " O       2";
      for (int i = 0; i < 6; ++i) listed += field::F(b * (i < 3 ? 1 : star.cosine[i - 3]), 10, 4);
      EXPECT_THAT(read.console.listed(), HasSubstr(listed + "\n"));
    }
  }
}

TEST(TemperatureFactors, ASetThatTheSiteWouldAverageIsReported) {
  // On the threefold axis U11 = U22 = 2 U12 and U13 = U23 = 0; on the mirror U13 = U23 = 0.
  const std::string cards =
      "S GRUP 176\nC 9.39 9.39 6.875 90 90 120\nA CA 1/3 2/3 0.01 1\n"
      "A P .36 .39 .25 1\nA O .25 .35 .08 1\n";
  // The six numbers are U11, U22, U33, U23, U13 and U12. A U12 of 0.00502 beside 0.005 passes as
  // rounding, but 0 does not. Atom O is in a general position, where any set is allowed.
  const std::pair<std::string, bool> cases[] = {
      {"T CA 3 .01 .01 .02 0 0 .005", false},      {"T CA 3 .01 .01 .02 0 0 .00502", false},
      {"T CA 3 .01 .01 .02 0 0 0", true},          {"T CA 3 .01 .012 .02 0 0 .005", true},
      {"T P 3 .01 .02 .03 0 0 .004", false},       {"T P 3 .01 .02 .03 .002 0 .004", true},
      {"T O 3 .01 .02 .03 .001 -.002 .004", false}};
  for (const auto& [card, warned] : cases) {
    const CrystalFromCards read(cards + card);
    EXPECT_EQ(read.errors(), 0) << card;
    EXPECT_EQ(
        read.console.listed().find("does not have the symmetry of its site") != std::string::npos,
        warned)
        << card;
  }
}

TEST(TemperatureFactors, ReadBackAfterTheCellHasMoved) {
  for (const std::string type : {"0", "2", "3", "4", "5"}) {
    CrystalFromCards first(kTriclinic + "A O .1 .2 .3 1\nT O " + type +
                           " .011 .012 .013 .001 0 -.003");
    // Has to come before the cell is changed: with the old cell a set of type 3 is written exactly
    // as it was given.
    if (type == "3") {
      EXPECT_EQ(first.newCards("T"),
                "T O       3   0.01100   0.01200   0.01300   0.00100   0.00000  -0.00300\n");
    }
    // Makes a* squared a tenth larger, and RECELL then works out the rest of the cell from the
    // products. U and B depend on the cell while beta does not, so the new cards have to be
    // converted with the new cell for beta to come back the same.
    first.crystal.cell.reciprocal.products[0] *= 1.1;
    RECELL(first.crystal.cell, Space::kDirect, GivenAs::kProducts, first.console.listing);
    const Atom again = CrystalFromCards(first.newCards()).crystal.atoms[0];
    const Atom& atom = first.crystal.atoms[0];
    EXPECT_EQ(again.isotropicB.value, atom.isotropicB.value);
    for (int i = 0; i < 6; ++i) {
      // Measured against the first beta, because others may be close to zero.
      EXPECT_NEAR(again.anisotropic->beta[i].value, atom.anisotropic->beta[i].value,
                  1e-5 * atom.anisotropic->beta[0].value);
    }
  }
}

}  // namespace
}  // namespace talvex
