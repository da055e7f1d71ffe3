/*
 * Runs the program whole on small sets of files with scripted answers, then checks the exit
 * status, the screen and the files left behind. Answers are taken strictly in turn, so one that a
 * question refuses, or takes as something else, moves the rest along to other questions; the
 * expected file names follow from that shift. Most runs go through PipedRun, which keeps the
 * screen and the folder's contents afterwards, while the test of arguments calls TALVEX directly.
 * A question added to the dialogue or removed from it changes what the later answers in these
 * scripts mean.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "support/piped_run.h"
#include "support/sample_cards.h"
#include "support/whole_run.h"

// Whole runs whose answers are piped to them, one to a line, as a user at a shell gives them.
namespace talvex {
namespace {

namespace fs = std::filesystem;
using namespace sample;
using testing::HasSubstr;
using testing::Not;

// The type decides which questions the run asks: LEBI serves below for the one about more cycles,
// DILS for the one about writing its matrix.
std::string rutileAs(const std::string& type, const std::string& instructions) {
  return withInstructions(kGenerated + kRutileLattice + "L REFI " + type + "\n" + kGaussianPeak,
                          instructions);
}

// One run and its expected end. The answers suit a dialogue with other questions than the run
// asks, so at least one of them meets the wrong question.
struct Misplaced {
  std::string what;
  Folder files;
  std::string answers;
  int status;
  // Names that were not among the files given. The set is compared whole, so a stray output fails
  // the test as much as a missing one.
  std::set<std::string> created;
};

TEST(Dialogue, AnswersOutOfPlaceChangeNoFileThatExisted) {
  const std::string counts = rutileCounts();
  const std::string calculated = rutileRefined("I NCYC 0 PRIN 0 PRPR 2");
  const std::string refined = rutileRefined("I NCYC 2 PRIN 0 PRPR 2 PVAL 2");
  const std::string lebi = rutileAs("LEBI", "I NCYC 1 PRIN 0 PRPR 2 PVAL 2");
  const std::string dils = rutileAs("DILS", "I NCYC 2 PRIN 0");
  const Misplaced cases[] = {
      // The profile is asked for y.dat, which the run does not read; "y.pro" is no consent.
      {"no data file is read",
       {{"y.kdf", calculated}, {"y.dat", counts}},
       lines({"y.lis", "y.kdf", "y.dat", "y.pro", "y.val", "y.kdn"}),
       0,
       {"y.lis", "y.val"}},
      {"the crystal data file named for the listing",
       {{"y.kdf", refined}, {"y.dat", counts}},
       lines({"y.kdf", "y.dat", "y.pro", "y.val", "y.kdn"}),
       1,
       {"y.pro"}},
      // Each file name is refused by "More cycles (Y/N)?" until the answers run out.
      {"More cycles not expected",
       {{"lebi.kdf", lebi}, {"data.dat", counts}},
       lines({"lebi.lis", "lebi.kdf", "data", "lebi.pro", "lebi.val", "lebi.kdn", "lebi.hkl"}),
       1,
       {"lebi.lis"}},
      {"the DILS matrix not expected",
       {{"d.kdf", dils}, {"d.dat", counts}},
       lines({"d.lis", "d.kdf", "d", "N", "d.dil", "d.kdn", "d.hkl"}),
       1,
       {"d.lis"}},
      // Measurements are refused without the question, whose answer would be taken as consent.
      {"the data file named for the profile",
       {{"r.kdf", refined}, {"r.dat", counts}},
       lines({"r.lis", "r.kdf", "r", "r.dat", "Y", "r.val", "r.kdn"}),
       0,
       {"r.lis", "Y.pro", "r.val", "r.kdn"}},
      {"the data file named for every output",
       {{"r.kdf", refined}, {"r.dat", counts}},
       lines({"r.lis", "r.kdf", "r", "r.dat", "YES", "./r.dat", "y", "r.dat", "y"}),
       0,
       {"r.lis", "YES.pro", "y.val", "y.kdn"}},
  };
  for (const Misplaced& test : cases) {
    const PipedRun run(test.files, test.answers);
    EXPECT_EQ(run.status, test.status) << test.what << "\n" << run.screen;
    for (const auto& [name, contents] : test.files) {
      // Contents are compared in full, and at() throws if the run removed the file, so a deletion
      // fails too.
      EXPECT_EQ(run.after.at(name), contents) << test.what << ": " << name;
    }
    EXPECT_EQ(run.created(test.files), test.created) << test.what;
  }
}

TEST(Dialogue, ArgumentsAreNamedAsUnusedAndTheQuestionsFollow) {
  const Folder files = {{"y.kdf", rutileRefined("I NCYC 0 PRIN 0")}};
  // The first element spells out its type so that the list's type can be deduced; the other braces
  // convert to it.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"my.kdf"}, {"--help"}, {"-h", "y.kdf"}}) {
    // A new folder for each pass: a y.lis left by the pass before would bring up the question
    // about overwriting, which would swallow the answer y.kdf. It must come before writeFile,
    // whose names are relative.
    const ScratchFolder folder;
    for (const auto& [name, contents] : files) writeFile(name, contents);
    std::istringstream keyboard(lines({"y.lis", "y.kdf"}));
    std::ostringstream screen;
    EXPECT_EQ(TALVEX(keyboard, screen, arguments), 0) << screen.str();
    std::string unused;
    // The blank goes in front of each argument, so {"-h", "y.kdf"} gives "not used -h y.kdf." in
    // the expected text.
    for (const std::string& argument : arguments) unused += " " + argument;
    // One unbroken string from the notice to the first question shows that nothing comes between
    // them, and that a y.kdf given as an argument answers no question.
    EXPECT_THAT(screen.str(),
                HasSubstr(" This is TALVEX version 03.08.19\n TALVEX takes no arguments, and has "
                          "not used" +
                          unused +
                          ".\n It asks for each file in turn, the listing first; answer each "
                          "question with a file name.\n Give name for Output file"));
  }
  std::istringstream keyboard(lines({"y.lis", "y.kdf"}));
  std::ostringstream screen;
  const ScratchFolder folder;
  for (const auto& [name, contents] : files) writeFile(name, contents);
  EXPECT_EQ(TALVEX(keyboard, screen), 0);
  EXPECT_THAT(screen.str(), Not(HasSubstr("arguments")));
}

TEST(Dialogue, YesOrNoQuestionsSayWhatTheyExpectAndEndAfterAHundredTries) {
  const std::string counts = rutileCounts();
  std::string endless;
  // More answers than the hundred tries allowed, so that the limit ends the run and not the end of
  // the input.
  for (int i = 0; i < 150; ++i) endless += "maybe\n";
  const std::string refusal = " Answer Y or YES, N or NO; an empty answer is N\n";

  const std::string lebi = rutileAs("LEBI", "I NCYC 1 PRIN 0");
  // The first l.kdn meets "More cycles (Y/N)?" and is refused; " no " is taken despite its blanks
  // and small letters, and the second l.kdn then names the new crystal data file.
  const PipedRun natural({{"l.kdf", lebi}, {"l.dat", counts}},
                         lines({"l.lis", "l", "l", "l.kdn", " no ", "l.kdn", "l.hkl"}));
  EXPECT_EQ(natural.status, 0) << natural.screen;
  EXPECT_THAT(natural.screen,
              HasSubstr(" More cycles (Y/N)?" + refusal + " More cycles (Y/N)? >>>"));
  EXPECT_THAT(natural.after.at("l.kdn"), HasSubstr("L REFI LEBI"));

  const PipedRun endlessCycles({{"l.kdf", lebi}, {"l.dat", counts}}, "l.lis\nl\nl\n" + endless);
  EXPECT_EQ(endlessCycles.status, 1);
  EXPECT_THAT(endlessCycles.screen,
              HasSubstr(" ERROR ** no answer would do for \"More cycles (Y/N)?\" in 100 tries"));

  const std::string dils = rutileAs("DILS", "I NCYC 1 PRIN 0");
  // Each "maybe" and its newline take 6 characters, so the substring holds 99 refused answers and
  // YES is the hundredth try, the last that still counts.
  const PipedRun matrix({{"d.kdf", dils}, {"d.dat", counts}},
                        "d.lis\nd\nd\n\n" + endless.substr(0, 99 * 6) + "YES\nd.dil\n\nd.hkl\n");
  EXPECT_EQ(matrix.status, 0) << matrix.screen;
  EXPECT_THAT(matrix.after.at("d.dil"), HasSubstr("Now comes the matrix"));
  // The empty answer after d.dil declines the new crystal data file.
  EXPECT_FALSE(matrix.after.contains("d.kdn"));
  const PipedRun endlessMatrix({{"d.kdf", dils}, {"d.dat", counts}}, "d.lis\nd\nd\n\n" + endless);
  EXPECT_EQ(endlessMatrix.status, 1);
  EXPECT_THAT(endlessMatrix.screen,
              HasSubstr("no answer would do for \"Do you want to write out the DILS matrix?\""));
}

TEST(Dialogue, TheSmallestMagneticSpacingIsAskedAHundredTimesAtMost) {
  const std::string magnetic = withInstructions(
      kNeutronSource +
          "**\nC 4.1 4.7 5.3 90 90 90\nS GRUP 47\nA MN 0 0 0.21 0.3\nF MN 1 -0.373\n"
          "F MNM 2 0.4 14 0.6 5\n" +
          kManganeseHelix + "L REFI RIET\n" + kGaussianPeak,
      "I NCYC 0 PRIN 0");
  std::string words;
  // A file name where a number is wanted, as when answers are out of step; again 150 of them, to
  // outlast the limit.
  for (int i = 0; i < 150; ++i) words += "m.kdn\n";
  const PipedRun run({{"m.kdf", magnetic}}, "m.lis\nm\n" + words);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.screen, HasSubstr(" ERROR ** no answer would do for \"Enter minimum d-spacing "
                                    "for magnetic reflections\" in 100 tries"));
  std::size_t asked = 0;
  // The colon in the search text matters: the final error quotes the same question without it, and
  // so is not counted as a hundred and first asking.
  for (auto at = run.screen.find("magnetic reflections : "); at != std::string::npos;
       at = run.screen.find("magnetic reflections : ", at + 1)) {
    ++asked;
  }
  EXPECT_EQ(asked, 100);
}

TEST(Dialogue, TheNewCrystalDataArriveOnlyWithTheListsThatTheyRead) {
  const std::string counts = rutileCounts();
  // The old g.kdn is there from the start, so replacing it needs the Y in the answers, and its
  // contents show whether the replacement took place.
  const Folder files = {{"g.kdf", rutileRefined("I NCYC 1 PRIN 0", kGenerated)},
                        {"g.dat", counts},
                        {"g.kdn", "old\n"}};
  // A name one character too long is asked again rather than ending the run.
  const std::string start = lines({"g.lis", "g", "g", "toolong.kdn", "g.kdn\t", "Y"});

  // The only answer to the question for the HKL list is empty, and then the input ends. Consent to
  // overwrite g.kdn has been given by then, yet the old contents must stay.
  const PipedRun declined(files, start + "\n");
  EXPECT_EQ(declined.status, 1);
  EXPECT_THAT(declined.screen,
              HasSubstr(" *** ERROR A name is needed for HKL list for source  1 and phase  1\n"));
  EXPECT_EQ(declined.after.at("g.kdn"), "old\n");
  EXPECT_EQ(declined.created(files), std::set<std::string>{"g.lis"});

  // An empty line and one with only a tab are both passed over before g1 is taken, which gets its
  // extension from the program.
  const PipedRun named(files, start + "\n\t\ng1\n");
  EXPECT_EQ(named.status, 0) << named.screen;
  EXPECT_THAT(named.after.at("g.kdn"), HasSubstr("L RTYP    1"));
  EXPECT_THAT(named.screen,
              HasSubstr(" ERROR ** Leaf name too long: toolong.kdn has 11 characters"));
  // g.kdn is replaced here but is not listed, since it existed before the run.
  EXPECT_EQ(named.created(files), (std::set<std::string>{"g.lis", "g1.hkl"}));

  // Writes to this device fail for want of space, which tests a list that is named but cannot be
  // written: the old g.kdn must outlive that as well. Systems without the device skip this part.
  if (fs::is_character_file("/dev/full")) {
    const PipedRun full(files, start + "full\nY\n", "full.hkl");
    EXPECT_EQ(full.status, 1);
    EXPECT_THAT(full.screen, HasSubstr("cannot write file full.hkl"));
    EXPECT_EQ(full.after.at("g.kdn"), "old\n");
    EXPECT_EQ(full.created(files), (std::set<std::string>{"g.lis", "full.hkl"}));
  }

  // Without new crystal data there is nothing that needs the list.
  const PipedRun none(files, lines({"g.lis", "g", "g", "", ""}));
  EXPECT_EQ(none.status, 0) << none.screen;
  EXPECT_EQ(none.after.at("g.kdn"), "old\n");
  EXPECT_EQ(none.created(files), std::set<std::string>{"g.lis"});
}

}  // namespace
}  // namespace talvex
