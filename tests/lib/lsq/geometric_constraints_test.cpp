/*
 * Checks geometric slack constraints by reading small card decks and comparing lengths, angles,
 * torsions and their derivatives with geometry worked out separately from Cartesian vectors. The
 * fixture reads the options first, because the constraint reader takes them, and then numbers the
 * cell products and atom coordinates as independent variables. From there a test either measures
 * the bonds and evaluates a constraint from them, or lets the observer add the constraints to a
 * normal matrix. Both routes work on the crystal that the fixture owns, so a test can alter a
 * parameter and measure again. Messages and error counts are read back from the fixture's console.
 */
#include <gmock/gmock.h>

#include "lib/lsq/constraint_cards.h"
#include "lib/lsq/constraint_observations.h"
#include "support/crystal_cards.h"
#include "support/derivative_check.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

/// A crystal with its constraints. Variables 0 to 5 are A* to F*, and then come the coordinates.
struct Constrained : CrystalFromCards {
  // The body stores addresses of values inside `crystal` in `parameters`. Adding atoms afterwards,
  // or copying the object, would leave those pointers aimed at the wrong storage.
  explicit Constrained(const std::string& lines) : CrystalFromCards(lines) {
    std::vector<ConstraintCard> walked;
    std::optional<CardReader> slak;
    for (const Card& card : cards.group('L')) {
      walked.push_back({card.firstWord(), card.from(7)});
      // The last SLAK card wins, and with no such card `slak` stays empty. The card is also kept
      // in `walked` with the others, in deck order.
      if (card.firstWord() == "SLAK") slak = card.from(7);
    }
    options = GEOMIN::readOptions(slak, console.listing);
    lists = GEOMIN::readConstraints(walked, crystal, options, console.listing);

    for (Refinable& product : crystal.cell.refined) parameters.push_back(&product);
    for (Atom& atom : crystal.atoms) {
      for (Refinable& coordinate : atom.coordinates) parameters.push_back(&coordinate);
    }
    // Each parameter becomes its own basic variable, so its variable number equals its place in
    // `parameters`. That lets a test pair `slopes[v]` with `parameters[v]`.
    for (Refinable* parameter : parameters) {
      parameter->variable = table.variableCount();
      table.variableOfBasic.push_back(parameter->variable);
      table.variables.push_back({{}, parameter->variable, {}});
    }
  }

  std::vector<BondLength> bonds() {
    // Tests alter the refined values, but the cell is derived from the reciprocal products.
    // Without this copy a shifted cell parameter would not reach the bond lengths, and numerical
    // differences by it would come out as zero.
    for (int i = 0; i < 6; ++i) crystal.cell.reciprocal.products[i] = crystal.cell.refined[i].value;
    deriveCell(crystal.cell, Space::kDirect, GivenAs::kProducts, console.listing);
    return measureBonds(crystal, lists, Action::kStop, console.listing);
  }

  NormalMatrix observe() {
    // A new matrix for each call, so its elements hold the sums of one pass only.
    NormalMatrix matrix(table.basicCount());
    observer.add(lists, crystal, true, &matrix, slack);
    return matrix;
  }

  Vec3 cartesian(const std::string& name) const {
    // `value()` throws if no atom of that name is in the constraint lists, so a misspelt name ends
    // the test at once.
    const AtomImage& image = lists.atoms[indexOfName(lists.atoms, name).value()].image;
    return ORTHO::toOrthogonal(crystal.cell, Space::kDirect, XTRANS(crystal, image));
  }

  SlackOptions options;
  GeometryConstraintLists lists;
  std::vector<Refinable*> parameters;
  LsqParameterTable table;
  SlackConstraintCounts slack;
  // Declared after `options` and `table` because members are initialised in order. Both are still
  // unfilled at that moment, and the constructor body gives them their contents later, so the
  // observer has to see them as they are when it is used.
  GEOMLS observer{options, table, console.listing};
};

double norm(const Vec3& v) { return std::sqrt(SCALPR(v, v)); }
// The arctangent of sine and cosine parts keeps its precision near 0 and 180 degrees, where an
// arccosine loses it. The result runs from 0 to pi and carries no sign.
double angleBetween(const Vec3& u, const Vec3& v) {
  return std::atan2(norm(VECPRD(u, v)), SCALPR(u, v));
}

/// A chain P-Q-R-S with one constraint of each type.
const std::string kChain = R"(A C1 0.11 0.23 0.07 1
A C2 0.31 0.14 0.19 1
L SLAK 30
L TORS T1 RS QR PQ 60 2
L BOND PQ P Q 1.5 0.01
L BOND QR Q R
L BOND RS R S
L ANGL AQ QR PQ 109.5 1
L ANGL AR QR RS
L EQUB RS PQ 0.02
L LINE PQ QR 0.1
L EQUA AR AQ 3
L PLAN P Q R S
)";
// The images are given both ways, by operator numbers and by coordinates. S, for instance, is C2
// at 0.31 0.14 0.19 inverted to -0.31 -0.14 -0.19 and then moved by one cell along a and b, which
// gives 0.69 0.86 -0.19.
const std::string kTriclinic = kChain + R"(C 5.1 6.3 7.2 81 104 95
S GRUP 2
L ATOM P C1
L ATOM Q C2 1 1 0 0 -1
L ATOM R C1 -1 1 1 0 0
L ATOM S C2 0.69 0.86 -0.19
)";
// P is C1 turned by the 3-fold axis: -y, x - y, z of 0.11 0.23 0.07 is -0.23 -0.12 0.07. Q is C2
// by the 6-fold screw: x - y, x, z + 1/2 of 0.31 0.14 0.19 is 0.17 0.31 0.69.
const std::string kHexagonal = kChain + R"(C 5.1 5.1 7.2 90 90 120
S GRUP 176
L ATOM P C1 -0.23 -0.12 0.07
L ATOM Q C2 0.17 0.31 0.69
L ATOM R C1 0.23 1.12 -0.07
L ATOM S C2 0.83 0.69 0.31
)";

/// Images by the 2-folds along a and along a + b, by a 6-fold and by a 3-fold.
const std::string kHexagonalTwofolds = kChain + R"(C 5.1 5.1 7.2 90 90 120
S GRUP 177
L ATOM P C1 -0.12 -0.23 -0.07
L ATOM Q C2 0.17 0.31 0.19
L ATOM R C1 0.23 1.11 -0.07
L ATOM S C2 -0.14 1.17 0.19
)";

TEST(GeometricConstraints, ValuesMatchCartesianGeometryAndDerivativesMatchDifferences) {
  for (const std::string& cards : {kTriclinic, kHexagonal, kHexagonalTwofolds}) {
    Constrained phase(cards);
    ASSERT_EQ(phase.errors(), 0) << phase.console.shown();
    const Vec3 pq = phase.cartesian("Q") - phase.cartesian("P");
    const Vec3 qr = phase.cartesian("R") - phase.cartesian("Q");
    const Vec3 rs = phase.cartesian("S") - phase.cartesian("R");
    // The order is that of the constraint list, not of the cards: the torsion is on the first card
    // after SLAK but stands fifth here. The bonds QR and RS and the angle AR have no observed
    // value and therefore add no constraint.
    const std::vector<double> expected{norm(pq),
                                       angleBetween(-pq, qr),
                                       norm(rs) - norm(pq),
                                       norm(pq + qr) - norm(pq) - norm(qr),
                                       angleBetween(VECPRD(pq, qr), VECPRD(qr, rs)),
                                       angleBetween(-qr, rs) - angleBetween(-pq, qr)};
    ASSERT_EQ(phase.lists.constraints.size(), expected.size());

    for (int c = 0; c < countOf(expected); ++c) {
      const GeometricConstraint& constraint = phase.lists.constraints[c];
      const std::vector<BondLength> bonds = phase.bonds();
      const ConstraintValue found = calculatedValue(constraint, bonds).value();
      EXPECT_NEAR(found.value, expected[c], 1e-5) << constraint.name;

      // Chain rule: a constraint depends on the variables only through its bond lengths, so each
      // length's derivatives are scaled by `byLength` and summed into `slopes`. A variable that
      // moves several of the bonds collects a share from each.
      std::vector<double> slopes(phase.parameters.size());
      for (int i = 0; i < countOf(constraint.bonds); ++i) {
        addBondDerivatives(phase.crystal, bonds[constraint.bonds[i]], found.byLength[i], slopes);
      }
      // Measures the bonds afresh at each call, so it sees whatever value the parameter has been
      // shifted to.
      const auto value = [&] {
        return std::vector{calculatedValue(constraint, phase.bonds()).value().value};
      };
      for (int v = 0; v < countOf(slopes); ++v) {
        EXPECT_TRUE(matchesDifferences({slopes[v]}, phase.parameters[v]->value, 1e-6, value, 1e-4))
            << constraint.name << " by variable " << v;
      }
    }
  }
}

/// O-C is 1.5 along a, and makes a right angle with C-N, which is 2 along b.
const std::string kCorner = R"(C 10 10 10 90 90 90
A C 0 0 0 1
A O 0.15 0 0 1
A N 0 0.2 0 1
A H 0 0.2 0.1 1
L BOND CO C O
L BOND CN C N
L BOND NH N H
)";
// Six cell products come first and then three coordinates for each atom, so O, the second atom,
// begins at 6 + 3 = 9.
constexpr int kOxygenX = 9;
constexpr int kOxygenY = 10;

TEST(GeometricConstraints, AreWeightedAsTheOptionsSay) {
  const double perDegree = kDegreesPerRadian;
  // `rootWeight` is the square root of the expected weight. With 30 it is the root of the factor
  // over the esd, as in 2 / 0.01 = 200; with 31 the factor 4 has no effect, leaving 100. With 20
  // the number on the card is the weight itself, and with 10 that number is ignored. Angles count
  // per degree except with 10, where the weight applies to radians. A missing esd gives weight
  // zero.
  const struct {
    std::string cards;
    double rootWeight;
  } cases[] = {{"L SLAK 30 4\nL BOND CO O C 1.52 0.01", 200},
               {"L SLAK 31 4\nL BOND CO O C 1.52 0.01", 100},
               {"L SLAK 20\nL BOND CO O C 1.52 25", 5},
               {"L SLAK 10 9\nL BOND CO O C 1.52 0.01", 3},
               {"L SLAK 30\nL BOND CO O C 1.52", 0},
               {"L SLAK 30\nL ANGL A CO CN 92 1", perDegree},
               {"L SLAK 20\nL ANGL A CO CN 92 4", 2 * perDegree},
               {"L SLAK 10\nL ANGL A CO CN 92 4", 1}};
  for (const auto& [cards, rootWeight] : cases) {
    // The added BOND cards repeat CO with its atoms reversed. That is accepted because the name is
    // the same, and it serves to give the bond an observed value.
    Constrained phase(kCorner + cards);
    ASSERT_EQ(phase.errors(), 0) << cards;
    const bool angle = phase.lists.constraints.at(0).isAngular();
    const double difference = angle ? RADIAN(2) : 0.02;
    // A step of 1 in the x of O lengthens the bond by the cell edge, 10. A step in y turns C-O
    // towards C-N, so the angle falls by 10 / 1.5 radians.
    const double slope = angle ? -10 / 1.5 : 10;
    const double weight = square(rootWeight);
    // The tolerance scales with the weight, so the case of weight zero demands an exact zero.
    EXPECT_NEAR(phase.observe().rightHandSide(angle ? kOxygenY : kOxygenX),
                weight * slope * difference, 1e-5 * weight)
        << cards;
    EXPECT_NEAR(phase.slack.byType[0].weightedSquares, weight * square(difference), 1e-7 * weight)
        << cards;
  }
}

TEST(GeometricConstraints, ListsEachType) {
  Constrained phase(kCorner +
                    "L SLAK 30\nL BOND CO C O 1.52 0.01\nL ANGL A1 CN CO 92 1\nL ANGL A2 CN NH\n"
                    "L EQUB CO CN 0.1\nL LINE CO CN 0.1\nL TORS T CO CN NH 80 2\nL EQUA A1 A2 1");
  phase.observe();
  // The shifts over their esds are 2, 2, 5, 10, 5 and 0, for CO, A1, EQUB, LINE, T and EQUA. Their
  // squares add up to 158, and 158 / 6 is the 26.3 in the last line. LINE compares 1.5 + 2 with
  // the distance O to N, which is 2.5 by the right angle.
  for (const char* line : {"  No.   Obs       Calc       Diff      Esd         Atom1     Atom2 \n"
                           " CO      1.5200    1.5000   0.02000  0.1000E-01      C         O   \n"
                           "        Obs       Calc                             Bond1     Bond2 \n"
                           " A1       92.00     90.00     2.000   1.000          CO        CN  \n",
                           " EQUB    1.5000    2.0000   0.50000  0.1000          CO        CN  \n",
                           " LINE    1.5000    2.0000    1.0000   0.10000   2.500          CO  ",
                           " T        80.00     90.00   -10.000   2.000          CO        NH  \n",
                           " EQUA     90.00     90.00", "  CO  ^ CN      CN  ^ NH    \n",
                           " Chi squared=    26.3     for   6 constraints"}) {
    EXPECT_THAT(phase.console.listed(), HasSubstr(line));
  }
}

TEST(GeometricConstraints, StraightAnglesAndFlatTorsionsLeaveTheMatrixFinite) {
  // S lies opposite O, so the angle at C is exactly 180 degrees. P lies in the plane of O, C and N
  // on the side of O, so FLAT is a torsion of 0. NONE has its first two bonds on one line, so it
  // has no defined torsion.
  Constrained phase(kCorner +
                    "A S -0.3 0 0 1\nA P 0.1 0.3 0 1\nL SLAK 30\nL BOND CS C S\nL BOND NP N P\n"
                    "L BOND OH O H\nL ANGL A CO CS 170 1\nL TORS FLAT CO CN NP 10 1\n"
                    "L TORS NONE CS CO OH 10 1");
  ASSERT_EQ(phase.errors(), 0) << phase.console.shown();
  const NormalMatrix matrix = phase.observe();
  // Neither constraint may put anything in the matrix at these geometries, where a division by the
  // sine would give infinities.
  for (int i = 0; i < matrix.order(); ++i) EXPECT_EQ(matrix.ELEMAT(i, i), 0);
  // The misfits still count: 10 degrees with an esd of 1 gives 100 for the angle and 100 for FLAT.
  EXPECT_NEAR(phase.slack.byType[0].weightedSquares, 200, 0.01);
  EXPECT_THAT(phase.console.shown(), HasSubstr("torsion NONE is left out"));

  // Moves O onto C after the cards were read. The check made on reading cannot catch this, so it
  // has to be caught when the bonds are measured again.
  phase.crystal.atoms[1].coordinates[0].value = 0;
  EXPECT_THAT(stopMessage([&] { phase.observe(); }), HasSubstr("bond CO has no length"));
}

TEST(GeometricConstraints, ReportsFaultyCards) {
  // `kCorner` has no S card, so the identity is the only operator. A coordinate off by 0.0002 is
  // refused, and so is one that is exactly three cells away. CH and CO both meet the axis CN at C,
  // which is why they cannot define a torsion about it.
  const std::pair<std::string, std::string> cases[] = {
      {"L SLAK 40", "slack constraint type    40 not allowed"},
      {"L SLAK 30 -2", "is negative"},
      {"L SLAK 20\nL EQUB CO CN -1", "is negative"},
      {"L EQUB CO CN 0.1", "need card L SLAK"},
      {"L ATOM X Q", "Q    is not an atom name"},
      {"L ATOM X O 0.1502 0 0", "O    WILL NOT TRANSFORM INTO     0.1502"},
      {"L ATOM X O 3.15 0 0", "WILL NOT TRANSFORM"},
      {"L ATOM X O 2", "symmetry operator number   2 requested but only   1 present"},
      {"L ATOM X O -1", "-ve symmetry operator"},
      {"L ATOM X O 1 2", "lattice translation number   2"},
      {"L ATOM X O 0 0.2 0", "WILL NOT TRANSFORM"},
      {"L ATOM N O", "same as one on A card"},
      {"L ATOM X O\nL ATOM X O 1 1 1", "occurs on 2 L ATOM cards"},
      {"L ATOM X O\nL BOND B X O", "bond B has no length: atoms X and O coincide"},
      {"L BOND B C Q", "is not an atom name - on L BOND card"},
      {"L BOND B O C", "refer to same bond"},
      {"L BOND H O N", "is also an atom name"},
      {"L BOND B O N 1.5x 0.1", "cannot read 1.5x"},
      {"L ANGL A CO NH", "have no common atom"},
      {"L ANGL A CO CO", "are one bond"},
      {"L TORS T CO CN CN", "are one bond"},
      {"L ANGL A CO CN\nL ANGL B CN CO", "refer to same angle"},
      {"L ANGL NH CO CN", "also used elsewhere"},
      {"L EQUB CO X 1", "is not a bond name"},
      {"L EQUA CO CN 1", "is not a bond angle name"},
      {"L TORS T CO CN NH\nL TORS U NH CN CO", "refer to same torsion angle"},
      {"L BOND CH C H\nL TORS T CO CN CH", "at each end of its axis"},
      {"L PLAN C O X", "on L PLAN card"}};
  for (const auto& [cards, message] : cases) {
    const Constrained phase(kCorner + cards);
    // Exactly one error: a faulty card must not set off further errors in the cards that follow.
    EXPECT_EQ(phase.errors(), 1) << cards;
    EXPECT_THAT(phase.console.shown(), HasSubstr(message));
  }
}

TEST(GeometricConstraints, PlanesNameAtomsOfACardsAsBondsDo) {
  // F is in no bond and on no L ATOM card, but it is an atom of the phase.
  const Constrained phase(kCorner + "A F 0.5 0.5 0.5 1\nL PLAN C O F");
  EXPECT_EQ(phase.errors(), 0) << phase.console.shown();
  // An L PLAN card is checked for its atom names but adds nothing to this list.
  EXPECT_TRUE(phase.lists.constraints.empty());
}

TEST(GeometricConstraints, KeepsWithinItsLimits) {
  std::string atoms;
  std::string constraints = "L SLAK 10\n";
  // One more than the 500 that each list holds. The surplus atom name is a counted error and the
  // list stays at 500, while the surplus constraint stops the run.
  for (int i = 0; i < 501; ++i) {
    atoms += "L ATOM X" + std::to_string(i) + " O\n";
    constraints += "L EQUB CO CN\n";
  }
  const Constrained full(kCorner + atoms);
  EXPECT_EQ(full.lists.atoms.size(), 500U);
  EXPECT_THAT(full.console.shown(), HasSubstr("names on L ATOM cards"));
  EXPECT_THAT(stopMessage([&] { Constrained(kCorner + constraints); }),
              HasSubstr("geometric slack constraints"));
}

TEST(GeometricConstraints, MakesUpTheNamesThatAreLeftOut) {
  Constrained phase("C 5 5 5 90 90 90\nA C 0 0 0 1\nA O 0.3 0 0 1\nL BOND C O");
  EXPECT_EQ(phase.errors(), 0);
  EXPECT_EQ(phase.lists.bonds.at(0).name, "Bnd1");
  EXPECT_TRUE(phase.lists.constraints.empty());

  ConstraintListBuilder builder(phase.lists, phase.crystal, phase.console.listing);
  // The image of O is already in the list through the bond, so its index 1 is returned and nothing
  // is added.
  EXPECT_EQ(builder.ADDATM("", {1, {}, 0, {}}), 1);
  // The same atom one cell along a is a new image. It becomes the third entry, and its made-up
  // name counts from one. The builder works on the lists of `phase` itself, so the entry can be
  // read there.
  EXPECT_EQ(phase.lists.atoms.at(builder.ADDATM("", {1, {}, 0, {1, 0, 0}}).value()).name, "SK03");
  // Names are four characters long, and a longer number takes the place of letters: 12 leaves only
  // two of "Bnd".
  EXPECT_EQ(MAKNAM("Bnd", 12), "Bn12");
  EXPECT_EQ(MAKNAM("X", 7), "XXX7");
}

TEST(GeometricConstraints, CoordinatesMayBeginWithWholeNumbers) {
  // Three numbers are coordinates even when the first could be an operator number. Five are an
  // operator, a lattice translation and three cell translations, so 1 0 1 0 0 moves O at 0 0 0.25
  // by one cell along a.
  const std::pair<std::string, Vec3> cases[] = {{"0 0 0.25", {0, 0, 0.25}},
                                                {"0 0.25 0", {0, 0.25, 0}},
                                                {"-1 0 0.75", {-1, 0, 0.75}},
                                                {"1 0 1 0 0", {1, 0, 0.25}}};
  for (const auto& [numbers, position] : cases) {
    const Constrained phase("C 4 4 4 90 90 90\nS GRUP 195\nA O 0 0 0.25 0\nL ATOM X O " + numbers);
    ASSERT_EQ(phase.errors(), 0) << phase.console.shown();
    EXPECT_TRUE(GMSAME(XTRANS(phase.crystal, phase.lists.atoms.at(0).image), position, 1e-6))
        << numbers;
  }
}

TEST(GeometricConstraints, NewAtomCardNamesTheOperationAndReadsBack) {
  const std::string centred = "C 5 6 7 90 100 90\nS GRUP 12\nA O 0.1 0.2 0.3 1\n";
  for (const char* card : {"L ATOM X O 0.4 -0.7 1.7", "L ATOM X O -2 2 -10 0.5"}) {
    const Constrained phase(centred + card);
    ASSERT_EQ(phase.errors(), 0) << card;
    // The renewed card is read by a second phase and compared as an image, so the test does not
    // depend on how the card is laid out.
    const std::string renewed =
        GEOMCO::newAtomCard(phase.cards.group('L')[0].from(7), phase.lists, phase.crystal);
    EXPECT_TRUE(
        Constrained(centred + renewed).lists.atoms.at(0).image.sameAs(phase.lists.atoms[0].image))
        << renewed;
  }
  // Operator -1 takes O to -0.1 -0.2 -0.3, the second lattice translation adds 1/2 1/2 0, and the
  // cells 0 -1 2 then give 0.4 -0.7 1.7, the position on the card.
  const Constrained phase(centred + "L ATOM X O 0.4 -0.7 1.7");
  EXPECT_EQ(GEOMCO::newAtomCard(phase.cards.group('L')[0].from(7), phase.lists, phase.crystal),
            "L ATOM  X    O      -1    2  0. -1.  2.");
}

}  // namespace
}  // namespace talvex
