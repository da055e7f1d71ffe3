/*
 * Runs the whole program on a small cubic sample after altering its cards, and checks the exit
 * status together with the messages in the listing. Tables of alterations go through one helper
 * that edits, runs and compares row by row. Tests that need real cycles of refinement call
 * `simulateCounts` first and then refine from a different scale in the same folder, so that there
 * is a shift to make.
 */
#include <gmock/gmock.h>

#include "support/sample_cards.h"
#include "support/whole_run.h"

// Numbers and sections of the crystal data file that were once taken wrongly, or blamed on
// something else.
namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

using sample::kCubicPhase;
using sample::kCubicSource;

// Source section, separator, then one phase section. Both parts are needed: the last test shows
// that the phase section by itself ends with status 1.
const std::string kCards = kCubicSource + "**\n" + kCubicPhase;

/// The cards with `from` replaced by `to`; the status that the run must end with, what it must
/// say, and what it must not.
struct Outcome {
  std::string from;
  std::string to;
  int status;
  std::string message;
  std::string falseMessage{};  ///< none if empty
};

// Each row starts again from `kCards`, so changes do not add up. The checks are not fatal: a row
// that fails leaves the later rows to run, and the trace names the change at fault.
void expectRuns(const std::vector<Outcome>& outcomes) {
  const ScratchFolder folder;
  for (const Outcome& change : outcomes) {
    SCOPED_TRACE(change.from + " -> " + change.to);
    const WholeRun run = runTalvex(replaced(kCards, change.from, change.to));
    EXPECT_EQ(run.status, change.status) << run.screen;
    EXPECT_THAT(run.listing, HasSubstr(change.message));
    // An empty string is found in every listing, so without this guard a row with no false message
    // would always fail.
    if (!change.falseMessage.empty()) {
      EXPECT_THAT(run.listing, Not(HasSubstr(change.falseMessage)));
    }
  }
}

// Where a message gives a point, it is the column on the card, counted from 1: in "L BACK 2 220 -
// 20" the lone sign stands in column 14. In the table of four terms the arguments are 0.0, 0.6,
// 0.3 and 0.9, so the third is the first to fall below its predecessor.
TEST(CardFaults, ANumberThatCannotBeReadStopsTheRun) {
  // Ends just before the last angle, which each row adds: 90 completes a possible cell and 200
  // does not.
  const std::string sourceTypeThree = "PKCN TYPE 3\nL PKCN *S1 *P1 CELL 5 5 5 90 90 ";
  expectRuns({
      {"C 5 5 5 90 90 90", "C 5.105 5.697 6.304 90 1O0.95 90", 1,
       " ERROR ** in cell parameter 1O0.95 on \"C\" card"},
      {"C 5 5 5", "C 5.1 5.7X 6.3", 1, " ERROR ** in cell parameter 5.7X on \"C\" card"},
      {"C 5 5 5 90 90 90", "C 5 5 5 90 90 90 7", 0,
       " WARNING ** only the first 6 numbers are read on \"C 5 5 5 90 90 90 7\""},
      {"90 90 90", "90 90 200", 1,
       "cell angle gamma    200.0     degrees on \"C\" card: an angle must lie between 0 and 180"},
      {"90 90 90", "-90 90 90", 1, "cell angle alpha   -90.00     degrees"},
      {"90 90 90", "90 180 90", 1, "cell angle beta    180.0     degrees"},
      {"PKCN TYPE 1", sourceTypeThree + "90", 0, "Real cell"},
      {"PKCN TYPE 1", sourceTypeThree + "200", 1,
       "needs the three sides and three angles of a possible cell"},
      {"F NA 1 0.36", "F NA 3 0.0 8 0.6 7 0.3 6 0.9 3", 1,
       " ERROR ** TERM    3 OF TABLE IS    0.3000 AND IS LESS THAN THE PREVIOUS TERM    0.6000"},
      {"ZERO 0.1", "ZERO -0.02e", 1, "L ZERO card needs a number that can be read"},
      {"ZERO 0.1", "ZERO 1.5E+", 1, "L ZERO card needs a number that can be read"},
      {"BACK 2 220 20", "BACK 2 220 5e", 1, "cannot interpret card at point"},
      {"BACK 2 220 20", "BACK 2 220 5e-", 1, "cannot interpret card at point"},
      // A lone sign or full stop where a number stands.
      {"A NA 0 0 0", "A NA - 0 0", 1, " ERROR ** in coordinate - on A card"},
      {"A NA 0 0 0", "A NA . 0 0", 1, " ERROR ** in coordinate . on A card"},
      {"A NA 0 0 0 0.5", "A NA 0 0 0 +", 1, " ERROR ** in isotropic t f + on A card"},
      {"BACK 2 220 20", "BACK 2 220 - 20", 1, "cannot interpret card at point    14"},
      {"BACK 2 220 20", "BACK 2 220 . 20", 1, "cannot interpret card at point    14"},
      {"C 5 5 5", "C 5 . 5 5", 1, " ERROR ** in cell parameter . on \"C\" card"},
      {"ZERO 0.1", "ZERO -", 1, "L ZERO card needs a number that can be read"},
      {"L REFI RIET", "L REFI CAIL\nL SLIM 0.5 .", 1,
       " ERROR ** cannot interpret L SLIM card at point    12"},
      {"L REFI RIET", "L REFI CAIL\nL SLIM 0.5 0.1", 0, "Limit for strict constraints=     0.500"},
  });
}

// What counts is the value and not the way it is written: 0.0 is whole and gives a simulation,
// while 2.7 is refused.
TEST(CardFaults, ACountOfCyclesIsAWholeNumber) {
  expectRuns({
      {"NCYC 0", "NCYC -3", 1,
       "I card item NCYC -3 is not a count of cycles: give a whole number from 0 to 100000000"},
      {"NCYC 0", "NCYC 200000000", 1, "I card item NCYC 200000000 is not a count of cycles"},
      {"NCYC 0", "NCYC 2.7", 1, "I card item NCYC 2.7 is not a count of cycles"},
      {"NCYC 0", "NCYC 0.0", 0, "is a simulation"},
  });
}

// The upper limit is itself allowed, and one more is refused. 2147483646 still fits a signed
// 32-bit integer, so it is the limit that must stop it and not a failure to read it.
TEST(CardFaults, CycleNumbersAreWrittenInFullOrRefused) {
  const std::string refused =
      "cannot number the first cycle: give a whole number from -100000000 "
      "to 100000000";
  expectRuns({
      {"NCYC 0", "NCYC 0 CYC1 99998", 0, "Cycle number 99998 is a simulation", "number ****"},
      {"NCYC 0", "NCYC 0 CYC1 2147483646", 1, "I card item CYC1 2147483646 " + refused},
      {"NCYC 0", "NCYC 0 CYC1 100000001", 1, refused},
      {"NCYC 0", "NCYC 0 CYC1 -100000001", 1, refused},
      {"NCYC 0", "NCYC 0 CYC1 2.5", 1, refused},
      {"NCYC 0", "NCYC 0 CYC1 100000000", 0, "Cycle number 100000000 is a simulation"},
  });
  // The rows above run no cycles of refinement, so the numbers printed during one are checked
  // here. Cycles start at 99998 to make the second one 99999, with five digits in each message.
  const ScratchFolder folder;
  simulateCounts(kCards);
  const std::string refined = replaced(kCards, "L SCAL 400", "L SCAL 300\nL VARY SCAL");
  const WholeRun run = runTalvex(withInstructions(refined, "I NCYC 2 CYC1 99998 PRIN 0"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_THAT(run.listing, HasSubstr("2 cycles of refinement with first numbered99998"));
  EXPECT_THAT(run.screen, HasSubstr(" >>> Starting cycle 99999\n"));
  EXPECT_THAT(run.listing, HasSubstr("Shifts in variables for cycle99999 "));
  EXPECT_THAT(run.screen + run.listing, Not(HasSubstr("cycle ****")));
  // Two cycles from 99998 use 99998 and 99999, so the cards written for the next run must start at
  // 100000.
  EXPECT_THAT(readFile("run.kdn"), HasSubstr("I NCYC 2 CYC1 100000 PRIN 0\n"));
}

// However loose the limit, two cycles are run when five are allowed: CONV 1000 stops no sooner
// than CONV 5. A limit of 0 is never met, so all five run, and NCYC 1 still ends after one.
TEST(CardFaults, ConvergenceIsJudgedOnACycleThatHasRun) {
  const ScratchFolder folder;
  simulateCounts(kCards);
  const std::string refined = replaced(kCards, "L SCAL 400", "L SCAL 300\nL VARY SCAL");
  const struct {
    std::string instructions;
    int cycles;
  } cases[] = {
      {"I NCYC 5 CONV 5 PRIN 0", 2},
      {"I NCYC 5 CONV 1000 PRIN 0", 2},
      {"I NCYC 1 CONV 1000 PRIN 0", 1},
      {"I NCYC 5 CONV 0 PRIN 0", 5},
  };
  for (const auto& [instructions, cycles] : cases) {
    const WholeRun run = runTalvex(withInstructions(refined, instructions));
    EXPECT_EQ(run.status, 0) << instructions << run.screen;
    EXPECT_EQ(run.cycles(), cycles) << instructions;
  }
}

// An S card put in the midst of other cards makes a second group of S cards. The listing must say
// so, and must not complain of the card that follows the intruder. The last row is no fault at
// all: the run must succeed without a word about `atf coeff`.
TEST(CardFaults, MessagesNameTheRealFault) {
  expectRuns({
      {"L REFI", "S GRUP 221\nL REFI", 1,
       " ERROR ** more than one group of cards labelled S found on crystal data file",
       "need card L REFI"},
      {"L PKFN TYPE 1", "S GRUP 221\nL PKFN TYPE 1", 1,
       " ERROR ** more than one group of cards labelled S found on crystal data file",
       "need L PKFN TYPE card"},
      {"C 5 5 5", "T NA 3 0.010319372 0.010319372 0.010319372 0 0 0\nC 5 5 5", 0, "NA",
       "atf coeff"},
  });
}

TEST(CardFaults, AnEmptyLastSectionIsIgnored) {
  const ScratchFolder folder;
  const std::string warning =
      " WARNING ** the crystal data file ends with a line that separates sections, and no cards "
      "after it: the empty section is ignored";
  // The reference for the runs below: ignoring the empty section must leave R_p exactly as it is
  // here, not merely close.
  const WholeRun plain = runTalvex(kCards);
  for (const char* end : {"**\n", "**\n\n*****\n"}) {
    const WholeRun ended = runTalvex(kCards + end);
    EXPECT_EQ(ended.status, 0) << ended.screen;
    EXPECT_THAT(ended.listing, HasSubstr(warning));
    EXPECT_THAT(ended.listing, HasSubstr(" RQT Multiphase refinement on  1 phases"));
    EXPECT_EQ(ended.total("R_p"), plain.total("R_p"));
  }
  // Ignoring the empty section leaves one section here, so the warning must not hide the error
  // that follows from it.
  const WholeRun single = runTalvex(kCubicPhase + "**\n");
  EXPECT_EQ(single.status, 1);
  EXPECT_THAT(single.listing, HasSubstr(warning));
  EXPECT_THAT(single.listing, HasSubstr("has only one section"));
}

}  // namespace
}  // namespace talvex
