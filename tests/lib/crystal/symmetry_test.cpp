/*
 * Feeds symmetry cards and space group symbols to SYMOP and checks the group that comes out, or
 * the message with which the run complains or stops. Groups are compared by looking up operators
 * written as triplets, so the tests depend on the origin and, where they ask for numbers, on the
 * order of the operators. In a centric group only one operator of each pair related by the centre
 * is kept, and the helpers try both signs to reach the other. The last tests take subgroups of
 * such groups and check their generators and the coordinates that they leave free.
 */
#include "lib/crystal/symmetry.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "lib/crystal/space_group_symbol.h"
#include "lib/crystal/symmetry_cards.h"
#include "support/card_text.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

// The console lives only for this call, so whatever SYMOP lists is lost. Use messagesOf where the
// messages matter.
SymmetryOperators groupOf(const std::string& cards) {
  ScriptedConsole console;
  return SYMOP(sectionOf(cards), console.listing);
}

// The call of value() throws when the card gives no operator, so a misspelt triplet in a test
// fails at once instead of being looked up as something else.
SymmetryOperator operatorOf(const std::string& triplet) {
  ScriptedConsole console;
  return INPUTS("S " + triplet, console.listing).value();
}

/// The number by which the user knows an operator; 0 if the group does not have it.
int numberIn(const SymmetryOperators& group, const std::string& triplet) {
  const SymmetryOperator wanted = operatorOf(triplet);
  for (int i = 0; i < group.keptCount(); ++i) {
    // An operator that is not kept is the negative of a kept one, in its translation as well as
    // its rotation, which holds because the centre is at the origin. It gets the negative number.
    // Translations need only agree to within a lattice or centring vector.
    for (const int sign : {1, group.centric ? -1 : 1}) {
      if (sign * group.operators[i].rotation == wanted.rotation &&
          LATVEC(group, sign * group.operators[i].translation - wanted.translation)) {
        return sign * (i + 1);
      }
    }
  }
  return 0;
}

/// All that a run shows and lists about these S cards, or about stopping on them.
std::string messagesOf(const std::string& cards) {
  ScriptedConsole console;
  // Everything that may stop runs inside stopMessage, and the listing is read afterwards, so
  // messages written before a stop are kept. If nothing stops, the text ends with "did not stop",
  // which the tests of stopping look for.
  const std::string stop = stopMessage([&] {
    const CardSection section = sectionOf(cards);
    // The level is set before SYMOP runs, so that its own diagnostic tables are listed too. Only
    // the cards with "I OUTP 16" ask for them.
    console.listing.diagnosticLevel = section.instructions.find("OUTP") == 16 ? 16 : 0;
    const SymmetryOperators group = SYMOP(section, console.listing);
    OPSYM::listPositions(group, console.listing);
    OPSYM::listReflections(group, console.listing);
  });
  return console.listed() + stop;
}

TEST(SymmetryCards, TripletsAreReadInAnyUsualForm) {
  const SymmetryOperator op = operatorOf("y - x + 5/6, -1/4-X , 1 + z");
  EXPECT_EQ(op.rotation, Mat3({-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
  // The whole number in 1 + z is dropped as a lattice translation, but -1/4 stays negative and is
  // not brought to 3/4.
  EXPECT_EQ(op.translation, Vec3(5.0 / 6, -0.25, 0));
  // Text after a wide gap is a remark and not part of the triplet.
  EXPECT_EQ(operatorOf("X,Y,1/2+Z                  screw 3").translation, Vec3(0, 0, 0.5));
}

TEST(SymmetryCards, NothingOnACardIsSilentlyDropped) {
  // The cases include singular rotations such as Y,Y,Z, missing components, decimals, unfinished
  // fractions and two translations in one component. In the last case a wide gap stands inside the
  // triplet; the card must be refused, and not read with Z+1/2 lost as a remark.
  for (const std::string triplet :
       {"Y,Y,Z", "X,Y", "X+Y,X+Y,Z", "X+1/8,Y,Z", "X,0.5+Y,Z", "X,.5+Y,Z", "X,Y,Z+1/12",
        "X,Y,Z+7/6", "X,Y,Z+1/0", "X,Y,Z+1/", "X,Y,Z+/2", "X,Y,1/2+Z+1/4", "X,Y,1/2+Z+1",
        "2X-Y,X,Z", "X,Y,                   Z+1/2"}) {
    const std::string messages = messagesOf("S " + triplet);
    EXPECT_THAT(messages, HasSubstr(" ERROR ** on S card resulting in matrix")) << triplet;
    EXPECT_THAT(messages, HasSubstr("1 fatal error(s) in input")) << triplet;
  }
}

// Without blanks, the rules would read these as other groups.
TEST(SymmetryCards, ASymbolWithoutBlanksIsAnInputError) {
  for (const std::string symbol :
       {"PNMA", "P212121", "R-3C", "CMCM", "P42/MNM", "P21212", "P321", "P 23"}) {
    const std::string messages = messagesOf("S GRUP " + symbol);
    EXPECT_THAT(messages, HasSubstr(" ERROR ** " + symbol + " is not a short symbol")) << symbol;
  }
  // These are the controls. P21/C has a single symbol after the lattice letter, so it can be read
  // without blanks, while P212121 cannot be divided with certainty.
  for (const std::string symbol : {"P21/C", "P 21 21 21", "R -3 C", "I 41/A M D", "P -4 21 M"}) {
    EXPECT_THAT(messagesOf("S GRUP " + symbol), Not(HasSubstr("ERROR"))) << symbol;
  }
}

TEST(SymmetryCards, WhatIsNoSpaceGroupStopsTheRun) {
  // The first two cards are valid triplets that lead to no finite group. Repeating X+Y,Y,Z gives
  // X+2Y, X+3Y and so on without end, and repeating 1/5+X gives translations by fifths of the
  // cell, which must end in the message about EQPOS.
  const std::pair<std::string, std::string> cases[] = {
      {"S X+Y,Y,Z", "upper limit of"},
      {"S 1/5+X,Y,Z", "equivalent positions found in EQPOS"},
      {"S -Y,X,Z\nS Z,X,Y\nS 1/2-X,1/2-Y,1/2-Z", "origin moved to the centre"},
      {"S GRUP", "No space group symbol"},
      {"S GRUP 231", "is not from 1 to 230"},
      {"S GRUP Q 2", "lattice letter"},
      {"S GRUP P", "No space group symbols"},
      {"S GRUP P 2 -3", "Minus other than at start of first symbol: give the number"},
      {"S GRUP P 4/M -3 2/M", "Minus other than at start of first symbol: give the number"},
      {"S GRUP P M -3M", "Minus other than at start of first symbol: give the number"},
      {"S GRUP P M M -2", "Minus other than at start of first symbol: give the number"},
      {"S GRUP F M -3 -M", "Minus other than at start of first symbol: give the number"},
      {"S GRUP PM-3M", "Minus other than at start of first symbol: give the number"},
      {"S GRUP P 4/M 2/M 2/M", "Slash other than within first symbol"},
      {"S GRUP P 5", "not the symbol of a setting"},
      // Read as 1, 14 and 62 before.
      {"S GRUP 1 4", "S GRUP 1 4: give one whole number of a group from 1 to 230"},
      {"S GRUP 14.5", "S GRUP 14.5: give one whole number of a group from 1 to 230"},
      {"S GRUP 62  PNMA", "S GRUP 62  PNMA: give one whole number"},
      {"S GRUP P M 6", "not the symbol of a setting"}};
  for (const auto& [cards, message] : cases) {
    // The second condition makes sure that the run did stop, since a message that is listed while
    // the run goes on would satisfy the first one alone.
    EXPECT_THAT(messagesOf(cards), testing::AllOf(HasSubstr(message), Not(HasSubstr("did not"))));
  }
}

TEST(SymmetryCards, OtherCardsBesideAGroupCardAreNotSilentlyLost) {
  EXPECT_THAT(messagesOf("S X,Y,1/2+Z\nS GRUP 14"), HasSubstr(" WARNING ** the space group named"));
  // The GRUP card prevails whichever comes first. Had the second card been used as well, its
  // vector 1/2, 1/2, 0 would make two centring vectors.
  EXPECT_THAT(groupOf("S GRUP 14\nS 1/2+X,1/2+Y,Z").centring, testing::SizeIs(1));
  EXPECT_THAT(messagesOf("S GRUP 14"), Not(HasSubstr("WARNING")));
}

TEST(SpaceGroups, EveryNumberGivesItsPointGroupAndLattice) {
  // The last group of each crystal class with the order of the class, negative when centric.
  const std::pair<int, int> classes[] = {
      {1, 1},    {2, -2},    {9, 2},    {15, -4},   {46, 4},   {74, -8},   {82, 4},  {88, -8},
      {122, 8},  {142, -16}, {146, 3},  {148, -6},  {161, 6},  {167, -12}, {174, 6}, {176, -12},
      {190, 12}, {194, -24}, {199, 12}, {206, -24}, {220, 24}, {230, -48}};
  // The number runs on from class to class, so each class starts after the last group of the one
  // before and the numbers 1 to 230 are each tried once. The entry 15, -4 thus covers groups 10 to
  // 15.
  int number = 1;
  for (const auto& [last, order] : classes) {
    for (; number <= last; ++number) {
      const std::string card = "S GRUP " + std::to_string(number);
      ScriptedConsole console;
      const SymmetryOperators group = SYMOP(sectionOf(card), console.listing);
      // The symbol field starts at position 7, just after "S GRUP ", and its first character is
      // the lattice letter.
      const char lattice = SPGNAM(cardOf(card), 7, console.listing)[0];
      EXPECT_EQ(group.centric ? -group.fullCount() : group.fullCount(), order) << card;
      // The zero vector counts as a centring vector, hence 1 for P. For the other letters the
      // comparison with 'R' adds 1 to 2, which gives 3 for R and 2 for A, B, C and I.
      EXPECT_EQ(group.centring.size(), lattice == 'P'   ? 1
                                       : lattice == 'F' ? 4
                                                        : 2 + (lattice == 'R'))
          << card;
      EXPECT_EQ(console.shown(), "") << card;
    }
  }
}

TEST(SpaceGroups, ACubicSymbolWithMinusThreeIsTheGroupOfTheOlderForm) {
  // The table has the older forms, such as "FD 3 M"; CIF files write F d -3 m.
  int groups = 0;
  for (int number = 195; number <= 230; ++number) {
    ScriptedConsole console;
    const std::string older =
        SPGNAM(cardOf("S GRUP " + std::to_string(number)), 7, console.listing);
    std::istringstream parts(older.substr(1));
    std::vector<std::string> positions;
    for (std::string part; parts >> part;) positions.push_back(part);
    // Only symbols with a plane letter first and a 3 second have a form with -3; P 2 3, for
    // example, is passed over.
    if (!isPlaneLetter(positions[0][0]) || positions[1] != "3") continue;
    ++groups;
    // "FD 3 M" is split into D, 3 and M and put together again as "F D -3 M", then made lower
    // case, so that small letters are tried as well.
    std::string written = older.substr(0, 1) + " " + positions[0] + " -3";
    if (positions.size() == 3) written += " " + positions[2];
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : written) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(SPACE(written, console.listing), SPACE(older, console.listing)) << written;
    const SymmetryOperators group = groupOf("S GRUP " + written);
    EXPECT_TRUE(group.centric) << written;
    EXPECT_EQ(group.fullCount(), positions.size() == 3 ? 48 : 24) << written;
    EXPECT_EQ(console.shown(), "") << written;
  }
  // Seven groups of class m-3 (200 to 206) and ten of m-3m (221 to 230) qualify. The count would
  // show it if the condition above passed over groups by mistake.
  EXPECT_EQ(groups, 17);
}

TEST(SpaceGroups, SymbolsAndNumbersGiveTheTabulatedOrigin) {
  // Each row is a symbol or number and then triplets that the group must hold. The rotations would
  // be the same for any origin; it is the translations that tell the tabulated origin from
  // another.
  const std::vector<std::string> cases[] = {
      {"14", "-x,y+1/2,-z+1/2"},
      {"p 21/n", "-x+1/2,y+1/2,-z+1/2"},
      {"P 1 1 21", "-x,-y,z+1/2"},
      {"19", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2"},
      {"P B N M", "-x+1/2,y+1/2,z", "x,y,-z+1/2"},
      {"70", "-x+3/4,-y+3/4,z", "-x,-y,-z"},
      {"91", "-y,x,z+1/4", "y,x,-z+3/4"},
      {"100", "-y,x,z", "x+1/2,-y+1/2,z"},
      {"106", "-y,x,z+1/2", "x+1/2,-y+1/2,z"},
      {"110", "-y,x+1/2,z+1/4", "x,-y,z+1/2"},
      {"117", "y,-x,-z", "x+1/2,-y+1/2,z"},
      {"118", "y,-x,-z", "x+1/2,-y+1/2,z+1/2"},
      {"152", "-y,x-y,z+1/3", "y,x,-z"},
      {"R -3 C", "y,x,-z+1/2", "x+2/3,y+1/3,z+1/3"},
      {"213", "z,x,y", "y+3/4,x+1/4,-z+1/4"},
      {"227", "z,x,y", "-x+3/4,-y+1/4,z+1/2", "y,x,z", "-x,-y,-z"}};
  for (const std::vector<std::string>& row : cases) {
    const SymmetryOperators group = groupOf("S  GRUP " + row[0]);
    for (std::size_t i = 1; i < row.size(); ++i) {
      EXPECT_NE(numberIn(group, row[i]), 0) << row[0] << " lacks " << row[i];
    }
  }
}

/// Does the group hold an operator with this rotation whose screw or glide part is `glide`? The
/// part of an operator of order 2 that the origin cannot change is (t + R t)/2.
bool holdsElement(const SymmetryOperators& group, const Mat3& rotation, const Vec3& glide) {
  // LATVEC is given a lattice without centring, because the centring vectors are added to t before
  // halving and must not be allowed again afterwards. In a C-centred cell, the twofold axis along
  // b with t = 1/2, 1/2, 0 gives 0, 1/2, 0, a screw axis, although the axis itself has no
  // translation.
  SymmetryOperators primitive;
  primitive.centring = {Vec3()};
  for (const SymmetryOperator& op : group.operators) {
    for (const double sign : {1, group.centric ? -1 : 1}) {
      if (sign * op.rotation != rotation) continue;
      for (const Vec3& centring : group.centring) {
        const Vec3 t = sign * op.translation + centring;
        if (LATVEC(primitive, (t + rotation * t) / 2 - glide)) return true;
      }
    }
  }
  return false;
}

/// The elements that a monoclinic or orthorhombic symbol names, read from the symbol alone: for
/// each axis, a twofold or screw axis along it and a mirror or glide plane across it.
void expectTheElementsOfTheSymbol(const std::string& symbol, int order) {
  std::vector<std::string> positions;
  std::istringstream words(symbol.substr(1));
  for (std::string word; words >> word;) positions.push_back(word);
  // The positions of 1 name no element, so the loop checks nothing for the axes a and c.
  if (positions.size() == 1) positions = {"1", positions[0], "1"};  // the unique axis is b
  const SymmetryOperators group = groupOf("S GRUP " + symbol);
  EXPECT_EQ(group.fullCount(), order) << symbol;
  for (int axis = 0; axis < 3; ++axis) {
    Vec3 along, across = {0.5, 0.5, 0.5};
    along[axis] = 1;
    across[axis] = 0;
    // For axis 0 this is diag(1, -1, -1). Its negative, diag(-1, 1, 1), is the mirror across the
    // same axis, which is why one matrix serves both checks.
    Mat3 twofold = -Mat3::identity();
    twofold[axis][axis] = 1;
    const std::string& position = positions[axis];
    if (position.starts_with('2')) {
      const Vec3 screw = position.starts_with("21") ? along / 2 : Vec3();
      EXPECT_TRUE(holdsElement(group, twofold, screw)) << symbol << " axis " << axis;
    }
    // A position such as 21/N names both an axis and a plane: its start is tested for the axis and
    // its last character for the plane. For P N A 21 the last position ends in a digit, so no
    // plane is expected there.
    const char plane = position.back();
    if (std::isalpha(static_cast<unsigned char>(plane))) {
      Vec3 glide;
      // A, B and C are the axis of the glide, half a cell long. M leaves the glide at zero, N
      // takes half of both axes in the plane, and D a quarter of both.
      if (plane >= 'A' && plane <= 'C') glide[plane - 'A'] = 0.5;
      if (plane == 'N') glide = across;
      if (plane == 'D') glide = across / 2;
      EXPECT_TRUE(holdsElement(group, -twofold, glide)) << symbol << " plane " << axis;
    }
  }
}

TEST(SpaceGroups, SymbolsInOtherSettingsGiveTheElementsThatTheyName) {
  const std::pair<std::string, int> symbols[] = {
      {"P 21/N", 4},    {"P 21/A", 4},   {"I 2/A", 4},    {"P 2/N", 4},     {"A 2/N", 4},
      {"P N", 2},       {"P A", 2},      {"I A", 2},      {"P 21 21 2", 4}, {"P 2 21 21", 4},
      {"P 21 2 21", 4}, {"P 2 2 21", 4}, {"P 21 2 2", 4}, {"A 21 2 2", 4},  {"B 2 21 2", 4},
      {"P N A 21", 4},  {"P B N 21", 4}, {"P 21 N B", 4}, {"P M 21 N", 4},  {"P 21 M N", 4},
      {"P 21 A B", 4},  {"P C 21 N", 4}, {"A B A 2", 4},  {"B B 2 B", 4},   {"C M 2 A", 4},
      {"A 21 M A", 4},  {"P M C N", 8},  {"P B N A", 8},  {"P M N B", 8},   {"P C A B", 8},
      {"P C N B", 8},   {"P B C M", 8},  {"P N M B", 8},  {"P M C B", 8},   {"P C M A", 8},
      {"C C C A", 8},   {"A M M A", 8},  {"I M C B", 8},  {"I C M M", 8},   {"I C A B", 8},
      {"B M A B", 8},   {"A B M A", 8},  {"P N C B", 8},  {"P M M N", 8},   {"P N N N", 8},
      {"F 2 D D", 4},   {"F D 2 D", 4}};
  for (const auto& [symbol, order] : symbols) expectTheElementsOfTheSymbol(symbol, order);
}

TEST(SpaceGroups, ASymbolGivesItsCardsInTheOrderThatNumbersTheOperators) {
  // The operators are numbered from the generators, and users refer to them by number, so the
  // order of these cards matters as much as their content. Blanks are removed to compare the
  // triplets and not their layout.
  const std::pair<std::string, std::string> cases[] = {
      {"P21/C", "S-X,Y+1/2,-Z+1/2SX,-Y+1/2,Z+1/2S-X,-Y,-Z"},
      {"P21 21 21", "SX+1/2,-Y+1/2,-ZS-X,Y+1/2,-Z+1/2"},
      {"P41 2 2", "SX,-Y,-Z+1/2S-Y,-X,-Z+1/4"}};
  for (const auto& [symbol, expected] : cases) {
    ScriptedConsole console;
    std::string cards;
    for (const std::string& card : SPACE(symbol, console.listing)) cards += card;
    std::erase(cards, ' ');
    EXPECT_EQ(cards, expected);
  }
}

TEST(SpaceGroups, OperatorsAreNumberedFromTheGenerators) {
  const SymmetryOperators group = groupOf("S X,-Y,-Z\nS -X,-Y,-Z\nS -Y,X,Z");
  int number = 0;
  // The powers of the fourfold axis come first, though its card is last, and then their products
  // with the twofold axis. The generators are therefore at indices 1 and 4, the numbers 2 and 5.
  for (const std::string triplet :
       {"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z", "x,-y,-z", "y,x,-z", "-y,-x,-z", "-x,y,-z"}) {
    EXPECT_EQ(numberIn(group, triplet), ++number) << triplet;
  }
  EXPECT_THAT(group.generators, testing::ElementsAre(1, 4));
  EXPECT_TRUE(!group.operators[1].isPower && group.operators[2].isPower);
  EXPECT_EQ(group.operators[1].inverse, 3);
}

TEST(SpaceGroups, AnyOrderOfTheCardsKeepsAHalfThatIsAGroup) {
  // The fourth card of each set is already a product of the others, so the order of the group must
  // not change. The cards stand in ascending order because next_permutation goes only forward;
  // from there it reaches all 24 orders.
  const std::vector<std::string> sets[] = {
      {"S -X,-Y,-Z\n", "S -X,Y,Z\n", "S -Z,-X,-Y\n", "S Z,X,Y\n"},
      {"S -X,-Y,-Z\n", "S -X,Y,Z\n", "S X,-Y,Z\n", "S X,Y,-Z\n"}};
  for (std::vector<std::string> cards : sets) {
    const int order = groupOf(cards[0] + cards[1] + cards[2]).fullCount();
    do {
      const SymmetryOperators group = groupOf(cards[0] + cards[1] + cards[2] + cards[3]);
      ASSERT_EQ(group.fullCount(), order);
      for (int a = 0; a < group.keptCount(); ++a) {
        for (int b = 0; b < group.keptCount(); ++b) {
          // The kept half must be closed under multiplication. Keeping the three mirrors would not
          // do: -X,Y,Z times X,-Y,Z is -X,-Y,Z, the negative of the third mirror and so outside
          // the half.
          ASSERT_EQ(group.operators.at(group.product[a][b]).rotation,
                    group.operators[a].rotation * group.operators[b].rotation);
        }
      }
    } while (std::next_permutation(cards.begin(), cards.end()));
  }
}

TEST(SpaceGroups, CentringVectorsAreClosedUnderTheGroup) {
  const SymmetryOperators group = groupOf("S 1/2+X,1/2+Y,Z\nS Z,X,Y");
  // The threefold axis turns 1/2, 1/2, 0 into the other two face centres, which with the zero
  // vector makes four.
  EXPECT_EQ(group.centring.size(), 4);
  // The vector -0.5, 3, 1.49995 is 1/2, 0, 1/2 to within whole cells and a tolerance.
  EXPECT_TRUE(LATVEC(group, {-0.5, 3, 1.49995}) && !LATVEC(group, {0.5, 0.5, 0.5}));
  EXPECT_TRUE(!LATABS(group, {1, -1, 3}) && LATABS(group, {1, 1, 0}) && LATABS(group, {2, 2, 0.3}));

  std::vector<Vec3> list;
  EXPECT_EQ(EQPPOS(group, list, {-0.25, 0, 0}, 1), 0);
  // The two points differ by 1/2, 1/2, 0, so EQPPOS finds the first again at index 0. EQPOS is not
  // given the group, takes the same point for a new one and stops at the limit. The list shows
  // -0.25 as 0.75, brought into the cell.
  EXPECT_EQ(EQPPOS(group, list, {0.25, 0.5, 0}, 1), 0);
  EXPECT_THAT(stopMessage([&] {
                EQPOS(list, {0.25, 0.5, 0}, 1);
              }),
              HasSubstr("list so far is:\n       0.7500      0.0000      0.0000"));
}

TEST(SpaceGroups, TheListingDescribesTheGroup) {
  const std::vector<std::string> cases[] = {
      {"", "assuming space group P1", "  1 element(s) numbered:  1\n", "law NOT assumed"},
      {"I FRIE 1", "Friedel's law assumed", "Equivalent reflections are:  +-"},
      {"S -X,-Y,-Z", "     Centrosymmetric space group with  2 operator(s)",
       "generated by the\n centre of symmetry.\n"},
      {"S 1/2-X,1/2-Y,1/2-Z", " Centre at:    0.2500    0.2500    0.2500 Fcs complex",
       " Non-centrosymmetric space group with  2"},
      {"S GRUP 15", "      1/2                 1/2                  0       +-\n",
       "  2     -x                   y                  1/2-z"},
      {"S GRUP 144", "x-y                1/3+z", "-h-k", "-2l/3"},
      {"S GRUP 91\nI OUTP 16", ": TETRAGONAL", "MS=  3 NGENS=  2 NES= 20 21",
       " MULTAB:", " NORD:\n    1    4  102  104    2"}};
  for (const std::vector<std::string>& row : cases) {
    const std::string messages = messagesOf(row[0]);
    for (std::size_t i = 1; i < row.size(); ++i) EXPECT_THAT(messages, HasSubstr(row[i]));
  }
}

TEST(SiteSymmetry, GeneratorsReachEveryMemberOfAnySubgroup) {
  for (const std::string cards :
       {"S GRUP 221", "S GRUP 215", "S GRUP 187", "S -Y,X,Z\nS X,-Y,Z\nS X,Y,1/2-Z"}) {
    const SymmetryOperators group = groupOf(cards);
    for (int a = 0; a < group.keptCount(); ++a) {
      for (int b = 0; b <= a; ++b) {
        // The third generator, a / 2, is there to reach subgroups that two elements cannot
        // generate. As b runs only up to a, no pair is tried twice.
        const std::vector<int> subgroup = generatedBy(group.product, std::array{a, b, a / 2});
        std::vector<SignedOperator> members;
        for (const int index : subgroup) members.push_back({index});
        std::vector<int> generators;
        for (const SignedOperator& op : GENELM(group, members)) generators.push_back(op.index);
        ASSERT_THAT(generatedBy(group.product, generators),
                    testing::UnorderedElementsAreArray(subgroup));
      }
    }
  }
}

TEST(SiteSymmetry, InvertedOperatorsKeepTheirSign) {
  // The site 0, 0, z of Pmmm has two mirrors, which are twofold axes times the inversion.
  const SymmetryOperators group = groupOf("S X,-Y,-Z\nS -X,Y,-Z\nS -X,-Y,-Z");
  // Numbers start at 1 and indices at 0. Subtracting 1 is right only because the kept operators
  // are the axes themselves, so that numberIn gives positive numbers; true then turns an axis into
  // a mirror.
  const SignedOperator members[] = {{numberIn(group, "x,-y,-z") - 1, true},
                                    {numberIn(group, "-x,y,-z") - 1, true},
                                    {numberIn(group, "-x,-y,z") - 1, false}};
  const RelationChains chains = RELPOS(group, {4, false, GENELM(group, members)});
  EXPECT_TRUE(chains.isFixed(0) && chains.isFixed(1) && chains.isFree(2));
  // The inversion alone, without any generator, must fix each coordinate.
  EXPECT_THAT(RELPOS(group, {1, true, {}}).link, testing::Each(RelationChains::kFixed));
}

}  // namespace
}  // namespace talvex
