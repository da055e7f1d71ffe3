// What a finished run leaves behind, and what it may never touch, whatever the answers.

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

#include "support/piped_run.h"

namespace talvex {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

struct Ending {
  std::string what;
  std::string answers;
  int status;
  std::set<std::string> created;
  std::string shown;              ///< a piece of the screen
  std::set<std::string> changed;  ///< of the files that were there
};

TEST(EndOfRun, NoFileThatTheRunReadsIsReplacedButByItsOwnRenewal) {
  const Folder files = {{"y.kdf", rutileRefined("I NCYC 1 PRIN 0 PRPR 2 PVAL 2")},
                        {"y.dat", rutileCounts()}};
  const std::string later = lines({"y.kdf", "y.dat", "y.pro", "y.val", "y.kdn"});
  const std::set<std::string> outputs = {"y.lis", "y.pro", "y.val", "y.kdn"};
  const std::string readByRun = " is read by this run and cannot be overwritten\n";
  const std::string namedForListing =
      " was named for the Output file, which may not be written over a file that the run reads";
  const Ending cases[] = {
      // The listing is named first, before the run knows what it reads.
      {"the data file named for the listing",
       lines({"y.dat", "Y", "y.kdf", "y.dat"}),
       1,
       {},
       " *** ERROR File y.dat" + namedForListing,
       {}},
      {"the crystal data file named for the listing",
       lines({"./y.kdf", "Y", "y.kdf"}),
       1,
       {},
       " *** ERROR File y.kdf" + namedForListing,
       {}},
      // A listing that makes its file is only open, and so asks for the crystal data again.
      {"the new listing named for the crystal data file",
       lines({"n.kdf", "n.kdf"}) + later,
       0,
       {"n.kdf", "y.pro", "y.val", "y.kdn"},
       " *** ERROR File n.kdf already open\n",
       {}},
      // A name that is refused asks for another at once; the Y that was meant as consent names it.
      {"the crystal data file named for the profile",
       lines({"y.lis", "y.kdf", "y.dat", "y.kdf", "Y", "y.val", "y.kdn"}),
       0,
       {"y.lis", "Y.pro", "y.val", "y.kdn"},
       " *** ERROR File y.kdf" + readByRun,
       {}},
      {"the crystal data file named for the values",
       lines({"y.lis", "y.kdf", "y.dat", "y.pro", "y.kdf", "Y", "y.kdn"}),
       0,
       {"y.lis", "y.pro", "Y.val", "y.kdn"},
       " *** ERROR File y.kdf" + readByRun,
       {}},
      {"the data file named for the new crystal data file",
       lines({"y.lis", "y.kdf", "y.dat", "y.pro", "y.val", "y.dat", "y.kdn"}),
       0,
       outputs,
       " *** ERROR File y.dat" + readByRun,
       {}},
      {"the new crystal data file in place of the old",
       lines({"y.lis", "y.kdf", "y.dat", "y.pro", "y.val", "y.kdf", "Y"}),
       0,
       {"y.lis", "y.pro", "y.val"},
       " Existing file y.kdf will be overwritten OK? (Y/N) : ",
       {"y.kdf"}},
      {"an answer of 100,000 characters",
       std::string(100000, 'x') + "\n" + lines({"y.lis"}) + later,
       0,
       outputs,
       " Give name for Output file   That answer is longer than 10000 characters; give it again\n"
       " Give name for Output file  ",
       {}},
      {"a name that holds a null character",
       std::string("a.lis\0b\n", 8) + lines({"y.lis"}) + later,
       0,
       outputs,
       " *** ERROR File a.lis?b has the control character 0 at column 6, shown as ?\n",
       {}},
      {"a name of 101 characters",
       std::string(97, 'x') + "\n" + lines({"y.lis"}) + later,
       0,
       outputs,
       "\n ERROR ** File path too long: it has 101 characters, and at most 100 are allowed\n",
       {}},
  };
  for (const Ending& test : cases) {
    const PipedRun run(files, test.answers);
    EXPECT_EQ(run.status, test.status) << test.what << "\n" << run.screen;
    EXPECT_THAT(run.screen, HasSubstr(test.shown)) << test.what;
    for (const auto& [name, contents] : files) {
      EXPECT_EQ(run.after.at(name) != contents, test.changed.contains(name))
          << test.what << ": " << name;
    }
    EXPECT_EQ(run.created(files), test.created) << test.what;
  }
}

TEST(EndOfRun, ADeviceIsWrittenAsItIsNamed) {
  if (!fs::is_character_file("/dev/null") || !fs::is_character_file("/dev/full")) {
    GTEST_SKIP() << "no /dev/null or /dev/full";
  }
  const Folder files = {{"y.kdf", rutileRefined("I NCYC 1 PRIN 0 PRPR 2 PVAL 2")},
                        {"y.dat", rutileCounts()}};
  const bool strayBefore = fs::exists("/dev/null.lis") || fs::exists("/dev/full.lis");

  const PipedRun nowhere(files,
                         lines({"/dev/null", "y", "y", "/dev/null", "/dev/null", "/dev/null"}));
  EXPECT_EQ(nowhere.status, 0) << nowhere.screen;
  EXPECT_THAT(nowhere.screen, Not(HasSubstr("overwritten")));
  EXPECT_EQ(nowhere.created(files), std::set<std::string>{});

  const PipedRun full(files, lines({"/dev/full", "y", "y", "y.pro", "y.val", "y.kdn"}));
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.screen, HasSubstr(" ERROR ** cannot write file /dev/full: No space left"));
  if (!strayBefore) {
    EXPECT_FALSE(fs::exists("/dev/null.lis") || fs::exists("/dev/full.lis"));
  }
}

/// Rutile whose widths start far from those of the counts (0, 0 and 0.04) and are damped, under
/// these I cards: the shifts of the second cycle take the variance below 0 at some reflection.
std::string rutileWidthsOvershooting(const std::string& instructions) {
  const std::string widths =
      "L PKFN SIGM 49 0.2 0 0.15\nL VARY ALL SIGM SCAL\nL FUDG ALL SIGM 0.5\n";
  return replaced(rutileRefined(instructions), "L PKFN SIGM 49 0 0 0.04\n", widths);
}

/// The file without its I card, which says how many cycles were asked for.
std::string withoutICard(const std::string& cards) { return cards.substr(cards.find('\n')); }

TEST(EndOfRun, ShiftsThatMakeTheModelImpossibleAreTakenBackAndTheFilesWritten) {
  const std::string answers = lines({"y.lis", "y.kdf", "y.dat", "y.val", "y.kdn"});
  const PipedRun stopped(
      {{"y.kdf", rutileWidthsOvershooting("I NCYC 10 PRIN 0 PVAL 2")}, {"y.dat", rutileCounts()}},
      answers);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_THAT(stopped.screen, HasSubstr(" ERROR ** SIGDSQ < 0.0: L PKFN SIGM of phase 1"));
  EXPECT_THAT(
      stopped.screen,
      HasSubstr("\n Lower limits keep it possible: L FUDG *S1 SIGM W GE w ALL SIGM GE 0 among "
                "the L cards of phase 1, with w above 0 (a tenth of the last W that gave every "
                "peak a width, say), holds U and V at 0 or above and W at w or above.\n The shifts "
                "of cycle 2 would "
                "leave a model that no cycle can go on from, so they were not applied: the "
                "new crystal data file and the refined-values file hold the values that "
                "cycle 2 ran with."));
  ASSERT_TRUE(stopped.after.contains("y.kdn")) << stopped.screen;
  ASSERT_TRUE(stopped.after.contains("y.val")) << stopped.screen;

  // They are what a run of the one cycle whose shifts stood writes.
  const PipedRun one(
      {{"y.kdf", rutileWidthsOvershooting("I NCYC 1 PRIN 0 PVAL 2")}, {"y.dat", rutileCounts()}},
      answers);
  ASSERT_EQ(one.status, 0) << one.screen;
  // A run that goes well lists the opening of the file before the shifts, as it always has.
  const std::string& listing = one.after.at("y.lis");
  EXPECT_LT(listing.find("File for refined values"), listing.find("Shifts in variables for cycle"));
  EXPECT_EQ(withoutICard(stopped.after.at("y.kdn")), withoutICard(one.after.at("y.kdn")));
  EXPECT_EQ(stopped.after.at("y.val"), one.after.at("y.val"));

  // From them, the limits that the message names hold the variance up, and the widths reach those
  // of the counts. (Limits of 0 alone take all three to 0 here, where no peak has a width.)
  const std::string& kept = stopped.after.at("y.kdn");
  std::istringstream start(kept.substr(kept.find("L PKFN SIGM") + 11));
  double startTolerance = 0, startU = 0, startV = 0, startW = 0;
  start >> startTolerance >> startU >> startV >> startW;
  ASSERT_GT(startW, 0);
  const std::string limited =
      replaced(kept, "L FUDG ALL SIGM 0.5",
               "L FUDG *S1 SIGM W GE " + std::to_string(startW / 10) + " ALL SIGM GE 0");
  const PipedRun cured({{"y.kdf", limited}, {"y.dat", rutileCounts()}}, answers);
  ASSERT_EQ(cured.status, 0) << cured.screen;
  const std::string& cards = cured.after.at("y.kdn");
  std::istringstream widths(cards.substr(cards.find("L PKFN SIGM") + 11));
  double tolerance = 0, u = 0, v = 0, w = 0;
  widths >> tolerance >> u >> v >> w;
  EXPECT_EQ(u, 0);
  EXPECT_NEAR(v, 0, 0.01);
  EXPECT_NEAR(w, 0.04, 0.005);
}

TEST(EndOfRun, ACellThatCannotBeOrPeaksOutOfTheirWindowsKeepTheCellThatTheCycleRanWith) {
  // A thousand times the shift of A*, from a = 4.58 where the counts have 4.594, takes A* below 0;
  // from a = 4.6 it takes a to some 2.7, where no peak is in its window.
  const struct {
    std::string side;
    std::string message;
  } cases[] = {{"4.580", "no cell is possible with the shifted A*"},
               {"4.600", "have taken every peak of phase 1 in source 1 out of its window"}};
  for (const auto& [side, message] : cases) {
    const std::string cards =
        replaced(replaced(rutileRefined("I NCYC 3 PRIN 0 PVAL 2"), "C 4.594 4.594",
                          "C " + side + " " + side),
                 "L REFI RIET", "L REFI RIET\nL VARY ALL CELL\nL FUDG ALL CELL 1000");
    // The refined-values file is asked for, and has no values, before the new crystal data file.
    const PipedRun run({{"y.kdf", cards}, {"y.dat", rutileCounts()}},
                       lines({"y.lis", "y.kdf", "y.dat", "y.val", "y.kdn"}));
    EXPECT_EQ(run.status, 1) << side;
    ASSERT_TRUE(run.after.contains("y.val")) << side << run.screen;
    EXPECT_EQ(run.after.at("y.val"), "PHASE SOURCE GENUS SPECIES NEW     ESD     SHIFT/ESD\n");
    EXPECT_THAT(run.screen, HasSubstr(message));
    EXPECT_THAT(run.screen, HasSubstr("The shifts of cycle 1 would leave a model that no cycle can "
                                      "go on from, so they were not applied"));
    ASSERT_TRUE(run.after.contains("y.kdn")) << side << run.screen;
    EXPECT_THAT(run.after.at("y.kdn"), HasSubstr("\nC    " + side + "000    " + side + "000"));
  }
}

/// The corundum example's files, with another I card.
Folder corundumWith(const std::string& instructions) {
  const fs::path example = fs::path(TALVEX_SOURCE_DIR) / "examples" / "corundum";
  std::string cards = readFile((example / "cor.kdf").string());
  return {{"cor.kdf", replaced(cards, "I NCYC 15 PRIN 0 PRPR 2 PVAL 2", instructions)},
          {"cor.dat", readFile((example / "cor.dat").string())},
          {"cor.kdn", "old\n"}};
}

TEST(EndOfRun, AnICardIsClosedUpToTakeALongerCycleOrElseSaysWhatToShorten) {
  const std::string answers =
      lines({"cor.lis", "cor", "cor", "cor.val", "cor.kdn", "Y", "cor.hkl"});

  // Column 80 holds the 2 of PVAL 2, and the card has some 50 blanks to spare.
  const Folder roomy = corundumWith("I NCYC 2 CYC1 9 PRIN 0" + std::string(52, ' ') + "PVAL 2");
  const PipedRun closedUp(roomy, answers);
  EXPECT_EQ(closedUp.status, 0) << closedUp.screen;
  EXPECT_THAT(closedUp.after.at("cor.kdn"), HasSubstr("\nI NCYC 2 CYC1 11 PRIN 0 PVAL 2\n"));
  EXPECT_EQ(closedUp.created(roomy), (std::set<std::string>{"cor.lis", "cor.val", "cor.hkl"}));

  // Eighty columns of items, one blank apart, leave no room for 11 in place of 9.
  const std::string full =
      "I NCYC 2 CYC1 9 PRIN 0 PVAL 2 PRPR 0 PDER 0 PRFC 0 OUTP 0 PREE 0 CONV 0.01000000";
  ASSERT_EQ(full.size(), 80);
  const Folder crowded = corundumWith(full);
  const PipedRun shortened(crowded, answers);
  EXPECT_EQ(shortened.status, 1);
  EXPECT_THAT(shortened.screen,
              HasSubstr(" ERROR ** new I card with CYC1 11 needs 81 columns: shorten the I card by "
                        "1 column\n Card says:\n " +
                        full + "\n"));
  EXPECT_THAT(shortened.screen, Not(HasSubstr("PROGRAM ERROR")));
  EXPECT_THAT(shortened.screen,
              HasSubstr("fatal error(s) in input - the new crystal data file was not written"));
  // Everything else that the finished run had to write is there; the old crystal data stay.
  EXPECT_EQ(shortened.after.at("cor.kdn"), "old\n");
  EXPECT_EQ(shortened.created(crowded), (std::set<std::string>{"cor.lis", "cor.val", "cor.hkl"}));
  EXPECT_THAT(shortened.after.at("cor.lis"), HasSubstr("shorten the I card by 1 column"));
  EXPECT_FALSE(shortened.after.at("cor.hkl").empty());
}

}  // namespace
}  // namespace talvex
