/*
 * Checks how F cards become scattering factors and how they are written back. The tests read a
 * small crystal from text, then evaluate a factor at one value of sin theta/lambda for a given
 * source, or look at the errors counted and listed. The restart test feeds the cards written by
 * one run into the next, so reading, evaluating and writing have to agree.
 */
#include <gmock/gmock.h>

#include "support/crystal_cards.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

// The atom O makes factor O required, so cards that fail to give it are reported.
const std::string kOneAtom = "C 5 6 7 90 90 90\nA O .1 .2 .3\n";

Complex factorAt(const CrystalFromCards& read, double s, int source = 0) {
  return FORMFA(read.crystal.factors, source, 0, s);
}

TEST(ScatteringFactors, EachFormHasItsValue) {
  const double s = 0.35;
  const double series = 2 * std::exp(-3 * s * s) + 4 * std::exp(-5 * s * s);
  // Type 2 takes pairs for a * exp(-b * s * s), with an odd last number as a constant, and runs on
  // over several cards. Type 0 multiplies, type 4 brings in s * s, and type -1 is added after the
  // multiplier. In the last case 0.35 is halfway from 0 to 0.7, which gives 2; the final 0.9 has
  // no value beside it and changes nothing.
  const std::pair<std::string, Complex> cases[] = {
      {"F O 1 0.95\nF O 0 2", 1.9},
      {"F O 2 2 3 4\nF O 2 5 0.5", series + 0.5},
      {"F O 2 2 3 4 5", series},
      {"F O 0 3\nF O 4 2 3 4 5 0.5\nF O -1 0.1 0.2", {3 * (series + 0.5) * s * s + 0.1, 0.2}},
      {"F O 3 0 1 0.35 3", 3},
      // Only the five points around 0.35 lie on 1000 s^3.
      {"F O 3 0 99 .1 1 .2 8 .32 32.768\nF O 3 .4 64 .5 125 .6 0 .7 0", 1000 * s * s * s},
      {"F O 3 0 1 0.7 3 0.9", 2},
  };
  for (const auto& [cards, expected] : cases) {
    const CrystalFromCards read(kOneAtom + cards);
    EXPECT_EQ(read.errors(), 0) << cards;
    EXPECT_NEAR(std::abs(factorAt(read, s) - expected), 0, 1e-5) << cards;
  }
  // A table is not extended past its last point: asking at 0.35 when it ends at 0.3 stops the run.
  const CrystalFromCards table(kOneAtom + "F O 3 0 1 0.3 3");
  EXPECT_THAT(
      stopMessage([&] { factorAt(table, s); }),
      HasSubstr("sin theta/lamda = 0.350 outside range of table for form factor number  1"));
}

TEST(ScatteringFactors, EachSourceHasItsOwn) {
  // *S2 stays in force for the cards after it, so source 2 has 3 * exp(0) + 4 = 7, while source 1
  // has 1 * exp(0) + 1 = 2.
  const CrystalFromCards read(kOneAtom + "F O 2 1 0 1\nF *S2 O 2 3 0\nF O 2 4\nF MAG 1 1", 2);
  EXPECT_EQ(read.errors(), 0);
  EXPECT_EQ(factorAt(read, 0.2, 0), Complex(2));
  EXPECT_EQ(factorAt(read, 0.2, 1), Complex(7));
  EXPECT_FALSE(read.crystal.factors.isGiven(0, 1));
  EXPECT_TRUE(read.crystal.factors.isGiven(1, 1));

  const CrystalFromCards missing(kOneAtom + "F O 1 0.58", 2);
  EXPECT_EQ(missing.errors(), 1);
  EXPECT_THAT(missing.console.listed(), HasSubstr("factor O needed but not read for source 2"));
}

TEST(ScatteringFactors, FaultyCardsAreCounted) {
  const std::pair<std::string, std::string> cases[] = {
      {"F O 0 2", "factor O needed but not read"},
      {"F O 2", "factor O needed but not read"},
      {"F O 1", "in number on \"F\" card at point"},
      {"F O 0.58", "cannot read the type of factor O"},
      {"F O 2 1 x", "cannot read number from \"F\" card at point"},
      {"F O 2 1 E5 2", "cannot read number from \"F\" card at point"},
      {"F O 3 0 1 E 0.5", "cannot read number from \"F\" card at point"},
      {"F O 5", "type 5 scattering factor for O cannot be evaluated"},
      {"F O 6", "type   6 scattering factor not recognised for factor labelled O"},
      {"F O 1 1\nF O -2 1 1", "type  -2 anomalous scattering factor not recognised"},
      {"F O 1 1\nF O 1 2", "reading second scattering factor for O"},
      {"F O 1 1\nF O -1 1 1\nF O -1 1 1", "reading 2nd anomalous scattering factor for O"},
      {"F O 2 1 2 3 4 5\nF O 2 6 7 8 9 10", ">9 coefficients for exponential approx for factor O"},
  };
  for (const auto& [cards, message] : cases) {
    const CrystalFromCards read(kOneAtom + cards);
    EXPECT_GT(read.errors(), 0) << cards;
    EXPECT_THAT(read.console.listed(), HasSubstr(message));
  }
}

TEST(NewFactorCards, CarryARefinedMultiplierThroughTwoRestarts) {
  for (const std::string factor :
       {"F O 1 0.58", "F *S1 O 0 2\nF O 1 0.58\nF O 0 3", "F O 1 0.58\nF O 0 0",
        "F O 2 2 3 4\nF O 2 5 0.5\nF O -1 0.1 0.2", "F O 4 2 3 1", "F O 3 0 1\nF O 3 1 3",
        "F O 0 2\nF O 3 0 1 1 3"}) {
    std::string cards = kOneAtom + "F *S2 O 1 0.7\nF *S1 N 1 0.94\n" + factor + "\n";
    // With nothing refined yet, the F cards come back exactly as they were read.
    EXPECT_THAT(cards, testing::EndsWith(CrystalFromCards(cards, 2).newCards("F")));
    std::vector<std::size_t> cardCounts;
    // The second pass starts from the cards that the first one wrote.
    for (const Real multiplier : {1.2345F, -0.4321F}) {
      CrystalFromCards run(cards, 2);
      run.crystal.factors.bySource[0][0].multiplier = {multiplier, kNotRefined, 0.001F};
      cards = run.newCards();
      const CrystalFromCards next(cards, 2);
      EXPECT_EQ(next.errors(), 0) << cards;
      EXPECT_NEAR(std::abs(factorAt(next, 0.3) / factorAt(run, 0.3) - 1.0), 0, 2e-4) << cards;
      EXPECT_EQ(factorAt(next, 0.3, 1), Complex(0.7F)) << cards;
      cardCounts.push_back(next.cards.group('F').size());
    }
    // Equal counts show that the second restart replaced the multiplier and did not add another
    // card for it.
    EXPECT_EQ(cardCounts[0], cardCounts[1]);
  }
}

}  // namespace
}  // namespace talvex
