/*
 * Checks what the program tells its user about the cards: refusals, input errors, warnings and the
 * echo of what was read. Tables of text replacements are applied one at a time to a sound cubic
 * sample, each followed by a whole run whose status and listing are compared. The last two tests
 * look at results instead: the height of a calculated peak when another phase comes first, and
 * whether a refinement with a very small scale goes on.
 */
#include <gmock/gmock.h>

#include "support/sample_cards.h"
#include "support/whole_run.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kSourceCards = sample::kCubicSource;
const std::string kPhaseCards = sample::kCubicPhase;
// The separator between the two sections is also the text that `sourceCard` and several rows
// search for, so a change to it here must be made there too.
const std::string kCards = kSourceCards + "**\n" + kPhaseCards;

/// The cards with `from` replaced by `to`, and what the run must then say.
struct Change {
  std::string from;
  std::string to;
  std::string message;
};

// Puts the card at the end of the source section, just before the separator. It may hold several
// lines, and needs no line end of its own.
Change sourceCard(const std::string& card, const std::string& message) {
  return {"**\n", card + "\n**\n", message};
}

// Puts the card in the phase section, ahead of L REFI, so it works only on cards that contain that
// one.
Change phaseCard(const std::string& card, const std::string& message) {
  return {"L REFI", card + "\nL REFI", message};
}

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// All rows of a table must end with the same status, so errors and warnings need separate calls. A
// message that goes with a failed run must reach the screen as well as the listing; one from a run
// that succeeds is looked for in the listing alone.
void expectListed(const std::vector<Change>& changes, int status,
                  const std::string& cards = kCards) {
  const ScratchFolder folder;
  for (const auto& [from, to, message] : changes) {
    SCOPED_TRACE(from + " -> " + to);
    const WholeRun run = runTalvex(replaced(cards, from, to));
    EXPECT_EQ(run.status, status) << run.screen;
    EXPECT_THAT(run.listing, HasSubstr(message));
    if (status != 0) {
      EXPECT_THAT(run.screen, HasSubstr(message));
    }
  }
}

// Many rows take out one needed card, and the message must name that card. The limits are passed
// by repetition: nine sources on one card, and nine copies of the phase before the original, which
// makes ten. SORC TF appears twice because one run must report two missing cards, and a row checks
// one message.
TEST(CardMessages, ARunThatCanComputeNothingIsRefused) {
  expectListed(
      {
          {"**\n" + kPhaseCards, "", "has only one section"},
          {"L SORC CN\n", "", "data source word < TA > not recognised"},
          {"SORC CN", "SORC", "need L SORC card"},
          {"SORC CN", "SORC CNX", "data source word < CNX > not recognised"},
          {"SORC CN", "SORC" + repeated(" CN", 9), "on number of PR data sources"},
          {"SORC CN", "SORC SR", "no peak function for a source of type SR"},
          {"L PKCN TYPE 1\n", "", "need L PKCN TYPE card for phase  1 source  1"},
          {"PKCN TYPE 1", "PKCN TYPE 4", "Peak centre type     4 has no routine"},
          {"L PKFN TYPE 1\n", "", "need L PKFN TYPE card for phase  1 source  1"},
          {"PKFN TYPE 1", "PKFN TYPE 2", "Peak function type     2 has no routine"},
          {"L REFI RIET\n", "", "need card L REFI"},
          {"REFI RIET", "REFI REIT", "refinement type word REIT not recognised"},
          {"REFI RIET", "REFI 11", "wrong MAIN program"},
          {"REFI RIET", "REFI -421", "refining mode  -421 not allowed"},
          {"L SCAL 400\n", "", "need card L SCAL"},
          {"L WVLN 1.9\n", "", "need L WVLN card giving wavelength"},
          {"L ZERO 0.1\n", "", "need L ZERO card giving zero point"},
          {"L BACK 2 220 20\n", "", "need L BACK cards"},
          {"L RTYP 3 20 60 0.5\n", "", "need L RTYP card giving the minimum and maximum"},
          {"SORC CN", "SORC TF", "need L THE2 card giving counter angle"},
          {"SORC CN", "SORC TF", "need L PKCN card giving peak centre"},
          {"**\n", "**\n" + repeated(kPhaseCards + "**\n", 9), "on number of phases"},
      },
      1);
}

// The row about column 80 works by position: "A NA 0 0 0" takes 10 columns and the spaces 68, so
// 0.995 starts in column 79 and only "0." lies within the first 80.
TEST(CardMessages, FaultyCardsAreInputErrors) {
  // Regions 0 to 0.5, 1 to 1.5 and so on are in order and do not overlap, so the only thing wrong
  // with the 21 is that they are one more than the limit of 20.
  std::string manyRegions;
  for (int i = 0; i < 21; ++i)
    manyRegions += "\nL EXCL " + std::to_string(i) + " " + std::to_string(i) + ".5";
  expectListed(
      {
          {"RTYP 3", "RTYP 4", "reflection input type     4 not allowed"},
          {"RTYP 3 20 60", "RTYP 3 20 6O",
           "L RTYP card needs a number that can be read for the max"},
          {"RTYP 3 20 60", "RTYP 3 60 20", "a maximum that is not below its minimum"},
          {"ZERO 0.1", "ZERO O.1", "L ZERO card needs a number that can be read"},
          {"SCAL 400", "SCAL 400 300", "more than     1 numbers"},
          sourceCard("L SCAL 1", "Found more than one card labelled L SCAL"),
          sourceCard("L *S2 ZERO 0", "*S must be followed by a source number"),
          sourceCard("L WGHT 4", "weighting scheme     4 not allowed - type 1, 2 or 3 only"),
          // Not blamed on the phase's S cards, which are read next.
          sourceCard("L OTYP 9", "1 fatal error(s) in input for Profile Refinement"),
          sourceCard("L OTYP 7", "mode of giving obs data     7 unacceptable"),
          sourceCard("L EXCL 10 20 15 30", "ascending order\n Pair       30.00 and       15.00"),
          sourceCard("L EXCL 10", "L EXCL card needs a number for the end of a region"),
          sourceCard(manyRegions, "limit of    20 on number of excluded regions"),
          sourceCard("L ABSC 3", "L ABSC card needs type 0"),
          sourceCard("L EXTN 1 5", "Format of L EXTN card has changed, it is now L EXTN *Sn *Pn "),
          phaseCard("L TFAC 0.5", "Format of L TFAC card has changed, it is now L TFAC *Sn *Pn "),
          phaseCard("L TFAC TYPE 0.5", "L TFAC card needs a whole number for the type"),
          phaseCard("L PROR 1 0.9 0 0 1", "it is now L PROR *Sn TYPE n coeff h k l"),
          phaseCard("L PROR TYPE 1 0 0 0 1", "a coefficient above 0"),
          phaseCard("L PROR TYPE 1 0.9", "h k l of the direction"),
          phaseCard("L SPHA", "1 fatal error(s) in input for Profile Refinement"),
          phaseCard(repeated("L OMIT 1 0 0\n", 101), "on number of omitted reflections"),
          // Read as far as column 80, these would be an occupancy of 0 (so 1) and a calculation.
          {"A NA 0 0 0 0.5", "A NA 0 0 0" + std::string(68, ' ') + "0.995",
           "line 12 of file run.kdf has a word or number that runs past column 80"},
          {"NCYC 0", "NCYC,3", "the I card word NCYC needs a number after it"},
      },
      1);
}

// For the negative types the numbers after the type are pairs of position and value. Thus "-1 20 5
// 20 6" gives position 20 twice, which is not ascending, and "-2 20 5 60 6" gives two points where
// three are needed.
TEST(CardMessages, FaultyBackgroundsAreInputErrors) {
  // Replaces all that follows the word BACK, type included. The text can go on to further L BACK
  // cards, as the row that changes type does.
  const auto background = [](const std::string& cards, const std::string& message) {
    return Change{"2 220 20", cards, message};
  };
  expectListed(
      {
          background("0 220", "Type of background refinement     0 illegal - 1, 2, 3, 4 or 5 only"),
          background("220.5 20", "a whole number for the type of background"),
          background("-3 20 5", "type of background approximation    -3 not allowed"),
          background("-1 20 5\nL BACK -2 30 5", "background type altered from  -1 to  -2"),
          background("-1 20 5 20 6", "ascending order\n        20.00 follows       20.00"),
          background("5 20 5 30", "no background value with arg=    30.00"),
          background("5", "no non-zero numbers given on L BACK card"),
          background("-2 20 5 60 6", "at least 3 points"),
          background("2 STEP 1 2 0", "zero step length"),
          background("2 1" + repeated("\nL BACK STEP 1 20 1", 5),
                     "number of background parameters"),
      },
      1);
}

// These cards are doubtful but the run must still end with status 0. In "WVLN 1,594" the comma
// separates numbers, so 1 is read as the wavelength and 594 is reported as left over. The N card
// is 81 characters long, and running past column 80 is only a warning there, whereas for a number
// on an A card it is an error.
TEST(CardMessages, WhatHasNoEffectIsWarnedOf) {
  expectListed(
      {
          sourceCard("L TFAC TYPE 1 0.5", "\"L TFAC TYPE 1 0.5\" has no effect"),
          sourceCard("L TTHM 26.6", "\"L TTHM 26.6\" has no effect"),
          sourceCard("L PKCN CELL 5 5 5 90 90 90", "90 90\" has no effect"),
          sourceCard("L EXCL 30 10", "excludes nothing"),
          phaseCard("L ZERO 0.2", "\"L ZERO 0.2\" has no effect"),
          phaseCard("L VAYR ALL CELL", "\"L VAYR ALL CELL\" has no effect"),
          phaseCard("L SPHA 0", "phase  1 has a scale of 0"),
          {"SCAL 400", "SCAL", "source  1 has a scale of 0"},
          {"REFI RIET", "REFI RAPS", "phase  1 contributes nothing"},
          {"REFI RIET", "REFI PEWS", "phase  1 contributes nothing"},
          {"2 220 20", "-2 20 5 30 6 40 5", "where the spline background is 0"},
          {"PRIN 0", "PRIN 0 NCYK 2", "the I card word NCYK is read by nothing"},
          {"WVLN 1.9", "WVLN 1,594", "only the first 1 number(s) are read on \"L WVLN 1,594\""},
          {"L REFI", "N" + std::string(80, '-') + "\nL REFI", "goes beyond column 80"},
      },
      0);
  // The unaltered cards must give no warning, or the rows above could pass on a message that their
  // change did not cause.
  const ScratchFolder folder;
  EXPECT_THAT(runTalvex(kCards).listing, Not(HasSubstr("WARNING")));
}

// The figure 0.2632 is sin theta over the wavelength at the end of the scan: half of 60 degrees
// has a sine of 0.5, and 0.5 / 1.9 = 0.2632. Regions that touch, 10 to 20 and 20 to 30, are
// accepted and listed apart, and 7.6 knots are listed as 8.
TEST(CardMessages, TheListingEchoesCardsAndDefaults) {
  // Replaces the separator by itself, so that the plain sample can go through the same table.
  const auto unchanged = [](const std::string& message) { return Change{"**", "**", message}; };
  expectListed(
      {
          unchanged(" RQT Multiphase refinement on  1 phases\n"),
          unchanged(" Source of data       : Constant wavelength neutron\n"),
          unchanged(
              " Maximum 2 theta        =       60.00\n Step in 2 theta        =     0.50000\n"),
          unchanged(" No L WGHT card given - assuming 1/s^2 weights\n"),
          unchanged(" Maximum sin theta is    0.2632\n"),
          {"REFI RIET", "REFI 21", " Include points at which Y(peak)=0"},
          {"REFI RIET", "REFI -21", " Exclude points at which Y(peak)=0"},
          {"PRIN 0", "PRFC 3", " Reflection information to be printed\n first and last cycles\n"},
          sourceCard("L EXCL 10 20 20 30",
                     "       10.00 TO       20.00\n       20.00 TO       30.00"),
          phaseCard("L OMIT 1 -1 0",
                    " Reflection    1   -1    0 to be EXcluded from the refinement"),
          phaseCard("L REFK 7.6", " Knots required at   8 peaks\n"),
      },
      0);
}

TEST(CardMessages, ALaterPhaseInheritsNothing) {
  const ScratchFolder folder;
  const auto peakHeight = [](const std::string& phases) {
    const WholeRun run =
        runTalvex(withInstructions(kSourceCards + "**\n" + phases, "I NCYC 0 PRIN 0 PRPR 2"));
    EXPECT_EQ(run.status, 0) << run.screen;
    // The scan starts at 20 in steps of 0.5, so point 4 is at 22. The 100 peak of a 5 A cell at
    // wavelength 1.9 lies at 21.91, or 22.01 with the zero point of 0.1.
    const ProfilePoint atFirstPeak = writtenProfiles().at(0).at(4);
    return atFirstPeak.calculated - atFirstPeak.background;
  };
  const double alone = peakHeight(kPhaseCards);
  // Without a real peak the comparison below would hold for two heights of nothing.
  ASSERT_GT(alone, 1);
  // The first phase also shows that the cards after a numeric L REFI are still read.
  const std::string first =
      replaced(kPhaseCards, "RIET", "21") + "L SPHA 7\nL OMIT 1 0 0\nL TFAC TYPE 1 9\n**\n";
  // The first phase omits 100, so the peak here must come from the second phase alone. An
  // inherited scale would make it 7 times as high, and an inherited omission would remove it.
  EXPECT_NEAR(peakHeight(first + kPhaseCards), alone, 1e-3 * alone);
}

// A scale of 1E-20 has the reciprocal 1E20, which is finite even in single precision, so the run
// goes on. Only 0 has none, and here it is also being varied; in an earlier test an unvaried L
// SPHA 0 brings just a warning.
TEST(CardMessages, OnlyAScaleWithoutSizeStopsItsOwnRefinement) {
  const ScratchFolder folder;
  simulateCounts(kCards);
  const std::string refined = withInstructions(kCards, "I NCYC 1 PRIN 0");
  // A scale is too small only when its reciprocal overflows, in the precision of the sums.
  const struct {
    std::string from, to, message;
  } cases[] = {
      {"SCAL 400", "SCAL 1E-9\nL VARY SCAL", ""},
      {"SCAL 400", "SCAL 1E-20", ""},
      {"L REFI", "L SPHA 0\nL VARY SPHA\nL REFI", "1./Scale for phase     1 overflows"},
  };
  for (const auto& [from, to, message] : cases) {
    const WholeRun run = runTalvex(replaced(refined, from, to));
    // An empty message stands for a run that must succeed. The check on the screen then holds for
    // any text, so the status alone decides such a row.
    EXPECT_EQ(run.status, message.empty() ? 0 : 1) << to << run.screen;
    EXPECT_THAT(run.screen, HasSubstr(message));
  }
}

}  // namespace
}  // namespace talvex
