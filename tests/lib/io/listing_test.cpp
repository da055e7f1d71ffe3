/*
 * Feeds fixed inputs to the message, printing and character routines and compares the text they
 * produce, mostly in full, so that a change of one blank or line end fails. Message tests write
 * through a ScriptedConsole, whose listing also keeps the inputErrors count that decides whether
 * stopOnInputErrors ends the run. Plain printing goes to a CapturedText instead.
 */
#include "lib/io/listing.h"

#include <gmock/gmock.h>

#include <functional>

#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

TEST(Messages, GoToListingAndTerminalAlike) {
  using enum Action;
  // Trailing blanks of "L SCAL  " are dropped, while the card "A X" is filled with 77 blanks to 80
  // columns. A count of 19 against 20 leaves room and writes nothing; 20 against 20 is refused.
  const struct {
    std::function<void(Listing&)> report;
    std::string expected;
    // An error reported with kCount adds one, with kPrint none.
    int counted;
  } cases[] = {
      {[](Listing& l) { ERRMES(l, Message::kNeedCard, kCount, "L SCAL  "); },
       "\n ERROR ** need card L SCAL\n", 1},
      {[](Listing& l) { ERRMES(l, Message::kWarning, kPrint, "odd"); }, "\n WARNING ** odd\n", 0},
      {[](Listing& l) { ERRIN2(l, 7, kCount, "atom", "is lost", "A X"); },
       " ERROR ** atom     7 is lost\n Card says:\n A X" + field::X(77) + "\n", 1},
      {[](Listing& l) { ERRCH2(l, "    ", kPrint, "word", "unknown"); },
       " ERROR ** word   unknown\n", 0},
      {[](Listing& l) { ERRRE2(l, 0.05, kCount, "step", "too small"); },
       " ERROR ** step   0.5000E-01 too small\n", 1},
      {[](Listing& l) { ERRATM(l, "O1", kCount, "T card"); },
       "\n ERROR ** O1   is not an atom name - on T card\n", 1},
      {[](Listing& l) { EXPECT_TRUE(ERRCHK::roomForAnother(l, 19, 20, kCount, "x")); }, "", 0},
      {[](Listing& l) { EXPECT_FALSE(ERRCHK::roomForAnother(l, 20, 20, kCount, "fudge factors")); },
       "\n ERROR ** there is an upper limit of    20 on number of fudge factors\n", 1},
      {[](Listing& l) { ERRCHK::roomForAnother(l, 100000, 100000, kPrint, "cards"); },
       "\n ERROR ** there is an upper limit of 100000 on number of cards\n", 0},
      {[](Listing& l) { EXPECT_FALSE(ERRCHK::withinLimit(l, 11, 10, kPrint, "items")); },
       "\n     11items\n\n ERROR ** there is an upper limit of    10 on number of items\n", 0},
  };
  for (const auto& each : cases) {
    ScriptedConsole console;
    each.report(console.listing);
    EXPECT_EQ(console.listed(), each.expected);
    EXPECT_EQ(console.shown(), each.expected);
    EXPECT_EQ(console.listing.inputErrors, each.counted) << each.expected;
  }
}

TEST(Messages, CountedErrorsStopTheRunWhenTheStageCloses) {
  ScriptedConsole console;
  const auto close = [&] { stopOnInputErrors(console.listing, "in SETFCM"); };
  // A count of zero must let the run go on, so this is checked before the count is set.
  EXPECT_EQ(stopMessage(close), "did not stop");
  console.listing.inputErrors = 3;
  EXPECT_EQ(stopMessage(close), "\n\n\n ***    3 fatal error(s) in input in SETFCM");
  EXPECT_THAT(console.listed(), testing::EndsWith("in SETFCM\n"));
}

TEST(Listing, PrintsTextsAndLists) {
  CapturedText page;
  MESS(page, 99, "top");
  MESS(page, 1, std::string(201, 'x'));
  // The 99 puts a line "1" before its text and the 1 a blank line; 201 characters break after 200.
  EXPECT_EQ(page.text, "1\n top\n\n " + std::string(200, 'x') + "\n x\n");

  const auto listOf = [](int count) {
    CapturedText list;
    PRILIS(list, std::vector<double>(count, 1.5));
    return list.text;
  };
  const std::string one = "  1.5000    ";
  const std::string five = " " + one + one + one + one + one + "\n";
  EXPECT_EQ(listOf(0), "");
  EXPECT_EQ(listOf(7), five + " " + one + one + "\n");
  // Twenty values fill four lines of five, and a blank line parts them from the fifth.
  EXPECT_EQ(listOf(25), five + five + five + five + "\n" + five + "\n");
}

TEST(Listing, PrintControlsFireInTheCyclesThatTheirWordingNames) {
  ScriptedConsole console;
  std::string firing;
  for (int control = 0; control <= 5; ++control) {
    DEPRIN(console.listing, control);
    for (const CyclePlace cycle : {CyclePlace{true, false}, {false, false}, {false, true}}) {
      firing += PRNCYC(control, cycle) ? 'x' : '-';
    }
    firing += ' ';
  }
  // Three marks a control, for a first, a middle and a last cycle: control 3 gives x-x, and 0 and
  // 5 never fire.
  EXPECT_EQ(firing, "--- x-- --x x-x xxx --- ");
  EXPECT_EQ(console.listed(),
            " never\n first cycle\n last cycle\n first and last cycles\n every cycle\n never\n");
}

TEST(Characters, AreComparedWithoutRegardToCaseOnly) {
  EXPECT_TRUE(SAID("Pb1*", "pB1*"));
  EXPECT_FALSE(SAID("PB", "PB "));
  // In ASCII these differ by the same bit as a capital and its small letter, so folding that bit
  // blindly would match them.
  EXPECT_FALSE(SAID("[", "{"));
  EXPECT_TRUE(SAYS("yes", "Y"));
  EXPECT_FALSE(SAYS("", "Y"));
  // Four characters are looked at, "AB  ", and the blanks at their end are not counted.
  EXPECT_EQ(LENG("AB  C", 4), 2);
}

}  // namespace
}  // namespace talvex
