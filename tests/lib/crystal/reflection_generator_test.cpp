/*
 * Checks the walk over unique reflections, and the asymmetric unit it relies on, against answers
 * found by plain summation over the symmetry operators. Lattice turns a text of cards into
 * operators, then cell, then unit, each step needing those before it. The tests over many groups
 * and settings end in expectEveryOrbitOnce, which shows that no orbit is missed or repeated.
 * Others alter a group or a unit by hand, or look at what the listing says.
 */
#include "lib/crystal/reflection_generator.h"

#include <gmock/gmock.h>

#include <complex>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

#include "lib/crystal/laue_group.h"
#include "lib/crystal/unit_boundary.h"
#include "lib/io/fields.h"
#include "support/card_text.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr char kOblique[] = "C 5.1 5.7 6.4 82 101 94\n";
constexpr char kHexagonal[] = "C 6.3 6.3 5.2 90 90 120\n";
constexpr char kRhombohedral[] = "C 5.9 5.9 5.9 57 57 57\n";
constexpr char kCubic[] = "C 6.1 6.1 6.1 90 90 90\n";

/// A lattice with its symmetry, and answers about it by summing over the whole group.
struct Lattice {
  // Members are initialised in the order of their declaration, not of this list, so console must
  // stay declared first: its listing is already in use when SYMOP runs.
  explicit Lattice(const std::string& text)
      : cards(sectionOf(text)),
        group(SYMOP(cards, console.listing)),
        cell(RECIP(cards, group, console.listing)),
        unit(SYMUNI(cards, group, cell, console.listing)) {}

  ReflectionGenerators walk(double limit) {
    return SETGEN(unit, group, cell, limit, cards, console.listing);
  }

  // Indices are a row vector, so the rotation stands on their right; positions in structureFactor
  // have it on their left. The set drops duplicates, which makes its size the multiplicity.
  std::set<Vec3> orbitOf(const Vec3& h) const {
    std::set<Vec3> orbit;
    for (const SymmetryOperator& op : group.operators) {
      orbit.insert(h * op.rotation);
      if (group.friedel) orbit.insert(-h * op.rotation);
    }
    return orbit;
  }

  /// Of one point atom on a general position, without the centring.
  std::complex<double> structureFactor(const Vec3& h) const {
    std::complex<double> sum;
    for (const SymmetryOperator& op : group.operators) {
      const Vec3 position = op.rotation * Vec3(0.113717, 0.291943, 0.437351) + op.translation;
      sum += std::polar(1.0, kTwoPi * SCALPR(h, position));
    }
    // The operators of a centric group are only half of it. The other half puts an atom at minus
    // each position, and its term is the complex conjugate.
    return group.centric ? sum + std::conj(sum) : sum;
  }

  // The box must hold the whole sphere. An index is at most edge * 2 * limit, here 6.4 * 0.7034 =
  // 4.5 for the longest edge; a longer edge or a higher limit needs a wider box.
  int countInSphere(double limit) const {
    int count = -1;  // without the origin
    // n is read as three digits to base 11, each lowered by 5, so every index runs from -5 to 5; n
    // = 665 has the digits 5, 5, 5 and is the origin.
    for (int n = 0; n < 11 * 11 * 11; ++n) {
      const Vec3 h(n % 11 - 5, n / 11 % 11 - 5, n / 121 - 5);
      // The length of a reciprocal vector is 2 sin theta/lambda, while the limit is sin
      // theta/lambda.
      count += VCTMOD(cell.reciprocal, h) <= 2 * limit && !LATABS(group, h);
    }
    return count;
  }

  ScriptedConsole console;
  CardSection cards;
  SymmetryOperators group;
  CellParameters cell;
  AsymmetricUnit unit;
};

void expectEveryOrbitOnce(Lattice& lattice) {
  constexpr double kLimit = 0.3517;
  std::set<Vec3> representatives;
  int total = 0;
  ReflectionGenerators walk = lattice.walk(kLimit);
  while (const std::optional<GeneratedReflection> reflection = walk.GENMUL()) {
    const Vec3& h = reflection->indices;
    const std::set<Vec3> orbit = lattice.orbitOf(h);
    ASSERT_EQ(reflection->multiplicity, orbit.size()) << testing::PrintToString(h);
    // The smallest member names the orbit whichever member the walk returned, so a failed
    // insertion means that the orbit came twice.
    ASSERT_TRUE(representatives.insert(*orbit.begin()).second) << testing::PrintToString(h);
    ASSERT_EQ(ISPABS(lattice.group, h), std::abs(lattice.structureFactor(h)) < 1e-9);
    total += reflection->multiplicity;
  }
  // With no orbit repeated and each multiplicity right, equal totals mean that none is missing.
  // Only lattice absences are left out; other absent reflections count on both sides.
  EXPECT_EQ(total, lattice.countInSphere(kLimit));
}

/// With and without Friedel's law, and with typical reflections in several directions.
void expectEveryOrbitOnce(const std::string& cards) {
  for (const std::string friedel : {"", "I FRIE 1\n"}) {
    for (const std::string typical : {"", "U -5 17 -37", "U 10 -13 11", "U -17 -37 5"}) {
      SCOPED_TRACE(cards + friedel + typical);
      Lattice lattice(cards + friedel + typical);
      expectEveryOrbitOnce(lattice);
    }
  }
}

// The ranges are the crystal systems in the order of International Tables, with b as the
// monoclinic axis. The text must start with "C " because withAxesTurned cuts off two characters.
std::string cellOfGroup(int number) {
  if (number <= 2) return kOblique;
  if (number <= 15) return "C 5.1 5.7 6.4 90 109 90\n";
  if (number <= 74) return "C 5.1 5.7 6.4 90 90 90\n";
  if (number <= 142) return "C 5.7 5.7 6.4 90 90 90\n";
  return number <= 194 ? kHexagonal : kCubic;
}

TEST(Reflections, EveryOrbitComesOnceInAll230Groups) {
  for (int number = 1; number <= 230; ++number) {
    expectEveryOrbitOnce(cellOfGroup(number) + "S GRUP " + std::to_string(number) + "\n");
  }
}

TEST(Reflections, EveryOrbitComesOnceInOtherSettings) {
  // The S cards are generators: -Z,-X,-Y done twice is Y,Z,X and done three times is the
  // inversion, so that one card stands for six operators. Each cell must have a shape that its
  // operators keep.
  const std::pair<std::string, std::string> cases[] = {
      {kRhombohedral, "S Z,X,Y\n"},
      {kRhombohedral, "S -Z,-X,-Y\n"},
      {kRhombohedral, "S 1/2+Y,1/2+X,1/2+Z\nS Z,X,Y\n"},
      {kRhombohedral, "S 1/2-Y,1/2-X,1/2-Z\nS Z,X,Y\nS -X,-Y,-Z\n"},
      {"C 5.1 5.7 6.4 90 90 112\n", "S 1/2-X,-Y,1/2+Z\nS -X,-Y,-Z\n"},
      {"C 5.1 5.7 6.4 71 90 90\n", "S -X,1/2+Y,Z\n"},
      {"C 6.4 5.7 5.7 90 90 90\n", "S -X,Z,-Y\nS X,Z,Y\n"},
      {kCubic, "S -X,Y,Z\nS -Z,-X,-Y\n"},
      // A centre of symmetry off the origin.
      {kOblique, "S 1/2-X,1/2-Y,1/2-Z\n"},
      {"C 5.7 5.7 6.4 90 90 90\n", "S 1/2-Y,1/2+X,Z\nS -X,Y,Z\nS 1/2-X,1/2-Y,-Z\n"},
      {kHexagonal, "S -X,Y-X,1/2-Z\nS X-Y,-Y,Z\nS X-Y,X,Z\n"},
      {kCubic, "S -X,-Y,Z\nS Z,X,Y\nS 1/2-X,1/2-Y,1/2-Z\n"}};
  for (const auto& [cell, symmetry] : cases) expectEveryOrbitOnce(cell + symmetry);
}

TEST(Reflections, EveryOrbitComesOnceWithAnotherLatticeLetter) {
  // A primitive setting with a centring added, whose operators the settings table checks.
  const std::pair<std::string, std::string> cases[] = {{"C 5.1 5.7 6.4 90 109 90\n", "C 1 21/N 1"},
                                                       {"C 5.7 5.7 6.4 90 90 90\n", "F 4/M M M"},
                                                       {kHexagonal, "R 31 2 1"},
                                                       {"C 5.1 5.7 6.4 90 90 90\n", "I 21 21 2"},
                                                       {"C 5.1 5.7 6.4 90 90 90\n", "C M C B"},
                                                       {kOblique, "C -1"}};
  for (const auto& [cell, symbol] : cases) expectEveryOrbitOnce(cell + "S GRUP " + symbol + "\n");
}

/// A triplet such as "1/2-Y,X-Y,Z"; translations in twelfths, reduced as S cards need them.
std::string tripletOf(const Mat3& rotation, const Vec3& translation) {
  std::string text;
  for (int row = 0; row < 3; ++row) {
    if (row > 0) text += ',';
    // Reducing after rounding makes a translation just under 1 vanish, since 12 twelfths leave 0.
    // For 2/3, the 8 twelfths share the divisor 4 with 12 and give "2/3".
    if (const int twelfths = static_cast<int>(std::lround(12 * translation[row])) % 12; twelfths) {
      const int common = std::gcd(twelfths, 12);
      text += std::to_string(twelfths / common) + "/" + std::to_string(12 / common);
    }
    // Only the sign of an entry is written, so entries must be -1, 0 or 1.
    for (int axis = 0; axis < 3; ++axis) {
      if (rotation[row][axis] != 0)
        text += std::string(rotation[row][axis] < 0 ? "-" : "+") + "XYZ"[axis];
    }
  }
  return text;
}

/// The S and C cards of a group with its axes renamed, the old x being the new y and so on, and
/// with its origin moved by `shift` in the new axes.
std::string withAxesTurned(int number, const Vec3& shift = {}) {
  const Mat3 turn({0, 0, 1}, {1, 0, 0}, {0, 1, 0});  // new coordinates from old
  ScriptedConsole console;
  const SymmetryOperators group =
      SYMOP(sectionOf("S GRUP " + std::to_string(number)), console.listing);
  std::string cards;
  for (const SymmetryOperator& op : group.operators) {
    const Mat3 rotation = turn * op.rotation * TRANSQ(turn);
    // A new position is turn * x + shift. The rotation acts on the shift too, and shift - rotation
    // * shift makes up for that.
    cards +=
        "S " + tripletOf(rotation, FRAC3(turn * op.translation + shift - rotation * shift)) + "\n";
  }
  // The centre needs a card of its own, as the operators leave out their inverted halves. It moves
  // with the origin, and its translation is twice the shift: {0, 0.25, 0.5} gives "-X,1/2-Y,-Z".
  if (group.centric) cards += "S " + tripletOf(-Mat3::identity(), FRAC3(2 * shift)) + "\n";
  for (const Vec3& centring : group.centring) {
    cards += "S " + tripletOf(Mat3::identity(), turn * centring) + "\n";
  }
  // Edges and angles move with the axes: 5.1 5.7 6.4 90 109 90 becomes 6.4 5.1 5.7 90 90 109,
  // which makes c the monoclinic axis.
  std::istringstream old(cellOfGroup(number).substr(2));
  std::array<std::string, 6> cell;
  for (std::string& value : cell) old >> value;
  return cards + "C " + cell[2] + " " + cell[0] + " " + cell[1] + " " + cell[5] + " " + cell[3] +
         " " + cell[4] + "\n";
}

TEST(Reflections, EveryOrbitComesOnceWithTheAxesTurned) {
  for (int number = 1; number <= 230; ++number) expectEveryOrbitOnce(withAxesTurned(number));
}

TEST(Reflections, EveryOrbitComesOnceWithTheOriginElsewhere) {
  // Off the origin, the inversion is one more operator to keep, and 48 are too many.
  for (int number = 1; number <= 230; ++number) {
    const std::string cards = withAxesTurned(number, {0, 0.25, 0.5});
    if (number < 221) {
      expectEveryOrbitOnce(cards);
    } else {
      EXPECT_THAT(stopMessage([&] { Lattice lattice(cards); }), HasSubstr("upper limit of    24"));
    }
  }
}

/// The operators keep the marks that they had in the whole group.
SymmetryOperators subgroupOf(const SymmetryOperators& whole, int first, int second, bool friedel) {
  const std::vector<int> members = generatedBy(whole.product, std::array{first, second});
  SymmetryOperators part;
  part.friedel = friedel;
  for (const int member : members) {
    SymmetryOperator& op = part.operators.emplace_back(whole.operators[member]);
    // An inverse is an index into the operators and must be renumbered: with members 0, 4 and 7,
    // an inverse of 7 becomes 2. It is found because a group holds the inverse of each member.
    op.inverse = static_cast<int>(std::ranges::find(members, op.inverse) - members.begin());
  }
  return part;
}

TEST(AsymmetricUnit, FoldsSatellitesInAnySubgroup) {
  const Vec3 satellites[] = {{0, 0, -0.25}, {0.25, 0.25, 0}, {-1.25, 1.25, 1.25}, {0.5, -0.25, 1},
                             {0, -0.75, 0}, {1, 0.25, -1},   {0.25, -1.5, 2.125}};
  // These point groups, 622, -6m2, 432 and -43m, have no centre, and each of their subgroups can
  // be generated by two operators, so the loop over pairs reaches every one.
  for (const int number : {177, 187, 207, 215}) {
    Lattice lattice(cellOfGroup(number) + "S GRUP " + std::to_string(number));
    const SymmetryOperators whole = lattice.group;
    for (int n = 0; n < whole.keptCount() * whole.keptCount(); ++n) {
      const int first = n / whole.keptCount(), second = n % whole.keptCount();
      // Two different operators come up in both orders, so their subgroup is tried once with
      // Friedel's law and once without.
      lattice.group = subgroupOf(whole, first, second, first < second);
      // The unit must be built anew after each change of group, or ASUNIT would fold with the
      // boundaries of the previous subgroup.
      lattice.unit = SYMUNI(lattice.cards, lattice.group, lattice.cell, lattice.console.listing);
      for (const Vec3& h : satellites) {
        const std::set<Vec3> orbit = lattice.orbitOf(h);
        const FoldedReflection folded = ASUNIT(lattice.unit, lattice.group, h).value();
        ASSERT_EQ(folded.multiplicity, orbit.size()) << number << ": " << first << " " << second;
        ASSERT_EQ(folded.indices,
                  ROTSYM::reflection(lattice.group, folded.by.index, folded.by.inverted ? -h : h));
        // One member inside, no more and no fewer, means that the unit has neither gaps nor
        // overlaps, even for points on its boundary.
        ASSERT_EQ(std::ranges::count_if(orbit, [&](auto& e) { return MULBOX(lattice.unit, e); }),
                  1);
      }
    }
  }
}

TEST(AsymmetricUnit, IsListedAsInequalitiesAroundTheTypicalReflection) {
  const std::string indent(13, ' ');
  EXPECT_THAT(Lattice(kOblique).console.listed(), HasSubstr("No symmetrical equivalents"));
  EXPECT_THAT(Lattice(cellOfGroup(2) + "S GRUP 2\nU 3 2 -1").console.listed(),
              HasSubstr(" Indices   3   2  -1 to be used for typical reflection inside asymmetric "
                        "unit\n\n Asymmetric unit has  1 plane(s):\n" +
                        indent + "-l>=0\n"));
  EXPECT_THAT(Lattice(cellOfGroup(150) + "S GRUP 150").console.listed(),
              HasSubstr(indent + "h+2k>=0\n" + indent + "h>=k\n"));
}

TEST(AsymmetricUnit, UCardIndicesAreNamedOnlyWhenTheyAreRefused) {
  // Indices that symmetry leaves in place (their orbit is smaller than that of indices that no
  // crystallographic rotation can keep) must be refused; the search refuses others that fall on a
  // boundary of its unit. Accepted ones must give a unit that holds every orbit once.
  const Vec3 candidates[] = {{1, 0, 0}, {0, 1, 0},  {0, 0, 1}, {1, 1, 0}, {1, 0, 1},
                             {0, 1, 1}, {1, -1, 0}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1},
                             {0, 2, 1}, {1, 1, 1},  {3, 3, 1}, {0, 0, 0}};
  int accepted = 0;
  for (int number = 1; number <= 230; ++number) {
    const std::string cards = cellOfGroup(number) + "S GRUP " + std::to_string(number) + "\n";
    const Lattice plain(cards);
    const std::size_t order = plain.orbitOf({3, 17, 101}).size();
    for (const Vec3& h : candidates) {
      const std::string card = "U" + field::eachF(h, 4, 0);
      SCOPED_TRACE(cards + card);
      // Stays empty when the constructor stops, which is how a refusal is told from an acceptance.
      std::optional<Lattice> lattice;
      const std::string stop = stopMessage([&] { lattice.emplace(cards + card); });
      if (!lattice) {
        EXPECT_THAT(stop, HasSubstr("typical reflection" + field::eachF(h, 5, 0) + " not general"));
        continue;
      }
      ++accepted;
      EXPECT_EQ(plain.orbitOf(h).size(), order);
      EXPECT_THAT(lattice->console.listed(),
                  testing::AllOf(HasSubstr(" Indices" + field::I(h[0], 4) + field::I(h[1], 4) +
                                           field::I(h[2], 4) + " to be used"),
                                 Not(HasSubstr("ERROR"))));
      expectEveryOrbitOnce(*lattice);
    }
  }
  EXPECT_GT(accepted, 100);
  // 1 0 0 is general in P 31 2 1.
  EXPECT_THAT(Lattice(cellOfGroup(152) + "S GRUP 152\nU 1 0 0").console.listed(),
              Not(HasSubstr("ERROR")));
}

TEST(AsymmetricUnit, FaultyUCardsAreReported) {
  ScriptedConsole console;
  EXPECT_EQ(INPUTU(sectionOf("U 2 0"), console.listing), Vec3(2, 0, 10));
  EXPECT_EQ(console.listing.inputErrors, 0);
  INPUTU(sectionOf("U 2 X 1"), console.listing);
  EXPECT_EQ(console.listing.inputErrors, 1);

  // The search takes the whole indices that the listing shows.
  EXPECT_EQ(INPUTU(sectionOf("U 13.7 -11.2 10"), console.listing), Vec3(13, -11, 10));
  EXPECT_THAT(console.listed(), HasSubstr(" Indices  13 -11  10 to be used"));
  EXPECT_EQ(INPUTU(sectionOf("U 0.5 2 1"), console.listing), Vec3(0, 2, 1));
  EXPECT_THAT(console.listed(), HasSubstr(" Indices   0   2   1 to be used"));
  EXPECT_EQ(console.listing.inputErrors, 1);
}

TEST(AsymmetricUnit, AWrongBoundaryCannotPassUnnoticed) {
  const Lattice lattice(cellOfGroup(207) + "S GRUP 207");
  for (int i = 0; i < 6; ++i) {
    // A fresh copy in each pass keeps the faults apart, one plane or one edge at a time. The group
    // must be one whose planes are not mirrors already, or the first change would alter nothing.
    AsymmetricUnit unit = lattice.unit;
    if (i < 3) unit.boundary.planes[i] = PlaneMark::kMirror;
    if (i >= 3) ++unit.boundary.edges[i - 3].divisor;
    EXPECT_THAT(stopMessage([&] { checkMultiplicities(unit, laueGroupOf(lattice.group)); }),
                HasSubstr("wrong multiplicity"));
  }
}

TEST(Reflections, TheLimitIsInclusiveAndMayComeFromAnICard) {
  const std::string cards = "C 5 5 5 90 90 90\nS GRUP 221\n";
  Lattice lattice(cards + "I SMAX 0.1");
  // A limit of 0 hands over to SMAX. With an edge of 5, 1 0 0 has sin theta/lambda = 1 / (2 * 5) =
  // 0.1, just on the limit, while 1 1 0 with 0.141 is outside. Calls after the end keep returning
  // nothing.
  ReflectionGenerators walk = lattice.walk(0);
  EXPECT_EQ(walk.GETGEN(), Vec3(1, 0, 0));
  EXPECT_EQ(walk.GETGEN(), std::nullopt);
  EXPECT_EQ(walk.GETGEN(), std::nullopt);

  Lattice without(cards);
  EXPECT_EQ(without.walk(0).GETGEN(), std::nullopt);
  EXPECT_THAT(without.console.listed(), HasSubstr(" ERROR ** need max sin theta/lambda"));
  EXPECT_EQ(without.console.listing.inputErrors, 1);
  // NaN compares false with every number, so a plain test for too large a limit would let it pass.
  for (const double limit : {1e3, 1e300, std::nan("")}) {
    EXPECT_THAT(stopMessage([&] { without.walk(limit); }), HasSubstr("far too many reflections"));
  }
}

TEST(Reflections, DiagnosticsShowTheMarksAndTheGrids) {
  Lattice lattice(cellOfGroup(195) + "S GRUP 195");
  // The level is raised only after the constructor has run, so SYMUNI is called again for its
  // printout and its result is dropped.
  lattice.console.listing.diagnosticLevel = 16;
  SYMUNI(lattice.cards, lattice.group, lattice.cell, lattice.console.listing);
  lattice.walk(0.2);
  for (const char* text : {" MARK :    3", " STEP,PT,VECEND :", "STEP:    2    2    4"}) {
    EXPECT_THAT(lattice.console.shown(), HasSubstr(text));
  }
}

TEST(Reflections, EquivalentsCarryThePhaseShiftOfTheirStructureFactor) {
  for (const int number : {92, 178, 213, 230}) {
    const Lattice lattice(cellOfGroup(number) + "S GRUP " + std::to_string(number));
    for (const Vec3& h : {Vec3(1, 2, 3), Vec3(1, 1, 2), Vec3(2, 0, 1), Vec3(0, 2, 2)}) {
      // This skips only 2 0 1 in group 230, whose lattice is body-centred: the sum of the indices
      // is odd.
      if (LATABS(lattice.group, h)) continue;
      const std::vector<EquivalentReflection> equivalents = SYMREF(lattice.group, h);
      EXPECT_EQ(equivalents.size(), lattice.orbitOf(h).size());
      for (const EquivalentReflection& equivalent : equivalents) {
        // The shift is in cycles, so 0.5 would reverse the sign.
        const std::complex<double> shifted =
            lattice.structureFactor(h) * std::polar(1.0, kTwoPi * equivalent.phaseShift);
        EXPECT_NEAR(std::abs(lattice.structureFactor(equivalent.indices) - shifted), 0, 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace talvex
