/*
 * Runs the opening, reading, writing and replacing of files as a user would meet them: each test
 * sets up a scratch folder, types answers on a scripted keyboard, and checks the files, the
 * messages shown and the lines listed. One FileTable lasts through a test and remembers what has
 * been read and what is open, so the order of the openings matters. Output written in place
 * changes the file itself, while a replacement goes to a draft that takes the file's place when it
 * is closed.
 */
#include "lib/io/files.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "lib/io/file_names.h"
#include "lib/io/start_up.h"
#include "support/scratch_folder.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"
#include "support/unformatted_record.h"

namespace talvex {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// The renewal ties this request to that for the new crystal data file, the only output that may
// replace what was read here.
const FileRequest kCrystalData{
    .description = "Crystal data file", .extension = ".KDF", .renewal = kCrystalDataRenewal};
const FileRequest kObservations{"Observations file", ".DAT"};
const FileRequest kProfile{"Profile (for plotting)", ".PRO"};

class Files : public testing::Test {
 protected:
  // Replaces whatever is left on the keyboard, so answers not used by one call cannot reach the
  // next. clear() is needed first, since str() does not reset the end-of-input state. The table
  // stays the same one, with its record of files.
  FileTable& answering(const std::string& answers) {
    console.keyboard.clear();
    console.keyboard.str(answers);
    return files;
  }
  static auto filesInFolder() { return std::distance(fs::directory_iterator("."), {}); }

  // The folder is made first and removed last, so it outlives the files in it. The table holds on
  // to the console's listing and must come after the console.
  ScratchFolder folder;
  ScriptedConsole console;
  FileTable files{console.listing};
};

TEST_F(Files, ListingTakesTheProgramsNameAndStartsWithTheBanner) {
  // The empty answer takes the default name, which is the program's own.
  INITIL("TALVEX", answering("\n"), console.listing)->CLOFIL();
  EXPECT_EQ(console.shown(), " Give name for Output file  ");
  EXPECT_THAT(
      readFile("TALVEX.LIS"),
      testing::MatchesRegex("\n {20}\\* \\* \\* T A L V E X \\* \\* \\*\n\n {9}Vintrelle .* "
                            "{5}Mark 4.30\n\n {20}Job run on [A-Z][a-z]{2} [A-Z][a-z]{2} "
                            "[ 1-3][0-9] [0-9:]{8} [0-9]{4}\n"));
}

TEST_F(Files, AShortNameLeavesTheLaterStarsOfTheBanner) {
  // The banner has twelve places: three stars, six for the name and three stars. A short name
  // leaves stars in the places that it does not fill.
  const std::pair<const char*, const char*> cases[] = {{"ABC", "* * * A B C * * * * * *"},
                                                       {"", "* * * * * * * * * * * *"}};
  for (const auto& [name, stars] : cases) {
    // The second round finds banner.lis already there and needs the y; the first does not ask.
    INITIL(name, answering("banner\ny\n"), console.listing)->CLOFIL();
    // The first 45 characters are a newline, 20 blanks, 23 for the twelve places with blanks
    // between them, and a newline.
    EXPECT_EQ(readFile("banner.lis").substr(0, 45), "\n" + std::string(20, ' ') + stars + "\n");
  }
}

TEST_F(Files, InputIsAskedForUntilOneOpensUnderEitherExtension) {
  // The contents try a byte order mark, a CR LF ending, an empty line, a tab and a last line
  // without a newline. The mark and the CR are dropped and the tab becomes a blank.
  writeFile("b.kdf", "\xEF\xBB\xBFone\r\n\ntwo\tthree");
  fs::create_directory("d.dir");
  const auto file = answering("a\nd.dir\nb\r\n").openInput(kCrystalData);
  EXPECT_EQ(console.listed(),
            " File a.cry does not exist\n File d.dir does not exist\n"
            "\n Crystal data file  b.kdf opened\n");
  EXPECT_THAT(console.shown(), testing::StartsWith(" Give name of Crystal data file   File"));
  EXPECT_EQ(file->FILNOM(), "b.kdf");
  for (const char* expected : {"one", "", "two three"}) EXPECT_EQ(file->line(), expected);
  EXPECT_EQ(file->line(), std::nullopt);
  EXPECT_EQ(file->position(), 3);
}

TEST_F(Files, AnswersThatCannotServeStopTheRun) {
  std::string endless;
  // No file called y exists, so the answers would go on being refused. The run must give up by
  // itself before they are used up, or the message would be that of ended input.
  for (int i = 0; i < 200; ++i) endless += "y\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", " ERROR ** terminal input ended"},
      {" \t \n", " ERROR ** no name given for Crystal data file"},
      {endless, "none of the names"},
  };
  for (const auto& each : cases) {
    EXPECT_THAT(stopMessage([&] { answering(each.first).openInput(kCrystalData); }),
                HasSubstr(each.second));
  }
}

TEST_F(Files, ANameTooLongToUseIsSaidToBeSoAndAskedAgain) {
  writeFile("b.kdf", "cards\n");
  setenv("TALVEXLONG", std::string(98, 'x').c_str(), 1);
  const std::pair<std::string, std::string> cases[] = {
      {"toolong",
       "\n ERROR ** Leaf name too long: toolong.kdf has 11 characters, and at most 10 "
       "are allowed, extension included\n"},
      {std::string(96, '/') + "a",
       "\n ERROR ** File path too long: it has 101 characters, and at most 100 are allowed\n"},
      {"$TALVEXLONG/$TALVEXLONG",
       "\n ERROR ** Expanded path name too long: $TALVEXLONG takes it past 100 characters\n"},

  };
  for (const auto& [name, message] : cases) {
    console.page.text.clear();
    // The second answer has blanks, tabs and a CR around the name, which must not become part of
    // it.
    EXPECT_EQ(answering(name + "\n\tb \t\r\n").openInput(kCrystalData)->FILNOM(), "b.kdf");
    EXPECT_THAT(console.listed(), HasSubstr(message));
    EXPECT_THAT(console.listed(), HasSubstr(" Crystal data file  b.kdf opened"));
  }
  // However long an answer, it is refused, and the next line is the next answer.
  for (const std::size_t length : {4097, 10001, 100000}) {
    // The rest of an overlong line must be consumed with it; otherwise the remainder would be
    // taken for the next name. 4097 is below the limit of 10000 for an answer, so there it is the
    // length of the name that is refused.
    EXPECT_EQ(answering(std::string(length, 'a') + "\nb\n").openInput(kCrystalData)->FILNOM(),
              "b.kdf");
  }
  EXPECT_THAT(console.shown(),
              HasSubstr(" Give name of Crystal data file   That answer is longer than 10000 "
                        "characters; give it again\n Give name of Crystal data file   Give"));
}

TEST_F(Files, NamesExpandVariablesAndTakeTheDefaultExtension) {
  setenv("TALVEXDIR1", "/data", 1);
  // A variable that is not set expands to nothing. The point in v1.0/ belongs to the folder and is
  // no extension, and a backslash keeps the dollar sign from being expanded, staying in the name
  // itself.
  const std::pair<const char*, const char*> cases[] = {{"$TALVEXDIR1/a", "/data/a.dat"},
                                                       {"$TALVEXUNSET/a.x", "/a.x"},
                                                       {"v1.0/", "v1.0/.dat"},
                                                       {"a\\$b", "a\\$b.dat"}};
  for (const auto& [name, path] : cases) EXPECT_EQ(*FILPRO(name, ".DAT", console.listing), path);
}

TEST_F(Files, OverwritingNeedsConsentAndLeavesNothingOfTheOldContents) {
  writeFile("a.pro", "a long old line\n");
  // The answer meant for the next question must not pass for consent.
  for (const char* refusal : {"no", "y.pro", "yes please", "Yeah", "", "n"}) {
    // A refusal leads back to the question for a name, and the empty line then ends it without a
    // file. Any answer but y or yes, in either case and with blanks around it, counts as a
    // refusal.
    EXPECT_EQ(answering("a\n" + std::string(refusal) + "\n\n").openOutput(kProfile), nullptr);
    EXPECT_EQ(readFile("a.pro"), "a long old line\n") << refusal;
  }
  EXPECT_THAT(console.shown(), HasSubstr(" Existing file a.pro will be overwritten OK? (Y/N) : "));

  for (const char* consent : {"y", " YES\t", "Yes"}) {
    // The file is a temporary, closed at the end of this statement, so the next line reads
    // finished contents.
    answering("a\n" + std::string(consent) + "\n").openOutput(kProfile)->line(consent);
    EXPECT_EQ(readFile("a.pro"), std::string(consent) + "\n");
  }
  EXPECT_EQ(console.listed(),
            "\n Profile  a.pro opened\n\n Profile  a.pro opened\n\n Profile  a.pro opened\n");

  FileRequest appended = kProfile;
  appended.givenName = "a";
  appended.existing = ExistingFile::kAppend;
  std::unique_ptr<OutputFile> file;
  for (const char* text : {"more", "still more"}) {
    // On the second pass the pointer still holds a.pro open, so OPNFIL has to close that file
    // before it opens the same name. Appending asks no question, and the keyboard has no answer
    // ready for one.
    files.OPNFIL(file, appended);
    file->line(text);
  }
  file->CLOFIL();
  EXPECT_EQ(readFile("a.pro"), "Yes\nmore\nstill more\n");
}

TEST_F(Files, AFolderIsNoFileToOverwriteOrToRead) {
  fs::create_directory("d.pro");
  fs::create_directory("c.kdf");
  writeFile("c.cry", "cards\n");
  EXPECT_NE(answering("d\ne\n").openOutput(kProfile), nullptr);
  EXPECT_THAT(console.shown(), Not(HasSubstr("overwritten")));
  // The folder c.kdf does not count as the file, so the search goes on to the second extension.
  EXPECT_EQ(answering("c\n").openInput(kCrystalData)->FILNOM(), "c.cry");
  EXPECT_EQ(console.listed(),
            " *** ERROR File d.pro cannot be written: Is a directory\n\n Profile  e.pro opened\n\n "
            "Crystal data file  c.cry opened\n");
}

TEST_F(Files, NoOutputTakesThePlaceOfOtherInputOfTheRun) {
  writeFile("m.dat", "1 2\n");
  fs::create_symlink("m.dat", "link.pro");
  // The file is closed at once with reset(). What protects it below is that the run has read it,
  // not that it is open.
  answering("m\n").openInput(kObservations).reset();
  writeFile("a.kdf", "cards\n");
  answering("a\n").openInput(kCrystalData).reset();

  // Only the new crystal data file may take the place of the crystal data file.
  const FileRequest newCards{
      .description = "New Crystal Data file", .extension = ".KDN", .renewal = kCrystalDataRenewal};
  // The three spellings are the plain name, a path with ./ and a link, which gets .pro added. They
  // must be recognised as the same file, so comparing names would not be enough.
  const std::string spellings = "m.dat\n./m.dat\nlink\n";
  EXPECT_EQ(answering(spellings + "\n").openReplacement(kProfile), nullptr);
  EXPECT_EQ(answering(spellings + "a.kdf\n\n").openOutput(kProfile), nullptr);
  // The renewal covers the crystal data file only; the new cards may not replace the observations.
  EXPECT_EQ(answering("m.dat\n./m.dat\nlink.pro\n\n").openReplacement(newCards), nullptr);
  EXPECT_EQ(readFile("m.dat"), "1 2\n");
  EXPECT_EQ(readFile("a.kdf"), "cards\n");
  for (const char* name : {"m.dat", "./m.dat", "link.pro", "a.kdf"}) {
    EXPECT_THAT(console.listed(), HasSubstr(" *** ERROR File " + std::string(name) +
                                            " is read by this run and cannot be overwritten\n"));
  }
  // The question is not put, so that the answer meant for it does not go to the next one.
  EXPECT_THAT(console.shown(), Not(HasSubstr("will be overwritten")));
  // Here the renewal matches, so the question is put and y is accepted. Closing without a line
  // written leaves an empty file.
  answering("a.kdf\ny\n").openReplacement(newCards)->CLOFIL();
  EXPECT_EQ(readFile("a.kdf"), "");
}

TEST_F(Files, AFileThatCannotBeWrittenIsReportedWithTheReason) {
  fs::create_directories("ro");
  writeFile("ro/old.pro", "old\n");
  writeFile("old.pro", "old\n");
  writeFile("secret.kdf", "cards\n");
  fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions("old.pro", fs::perms::owner_read);
  fs::permissions("secret.kdf", fs::perms::none);
  const bool protectedFromUs = access("old.pro", W_OK) != 0;  // not so for the superuser
  if (!protectedFromUs) GTEST_SKIP() << "this user may write any file";
  // A file that is written in place needs no right to the folder; a replacement needs both.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"old", "y\n", true}, {"ro/new", "", true}, {"ro/old", "y\n", false}};
  for (const auto& [name, consent, inPlaceToo] : cases) {
    console.page.text.clear();
    const std::string answers = name + "\n" + consent + "\n";
    EXPECT_EQ(answering(answers).openReplacement(kProfile), nullptr);
    if (inPlaceToo) {
      EXPECT_EQ(answering(answers).openOutput(kProfile), nullptr);
    }
    const std::string message =
        " *** ERROR File " + name + ".pro cannot be written: Permission denied\n";
    EXPECT_EQ(console.listed(), inPlaceToo ? message + message : message);
  }
  EXPECT_EQ(readFile("old.pro"), "old\n");
  EXPECT_EQ(readFile("ro/old.pro"), "old\n");
  EXPECT_THAT(stopMessage([&] { answering("secret\n").openInput(kCrystalData); }),
              HasSubstr("terminal input ended"));
  EXPECT_THAT(console.listed(),
              HasSubstr(" *** ERROR File secret.kdf cannot be read: Permission denied\n"));
  // The rights are given back so that the scratch folder can be removed.
  fs::permissions("ro", fs::perms::owner_all);
}

TEST_F(Files, AnOpenFileIsSafeUnderAnySpelling) {
  writeFile("a.kdf", "cards\n");
  fs::create_symlink("a.kdf", "link.pro");
  auto input = answering("a.kdf\n").openInput(kObservations);
  const auto output = answering("b.pro\n").openOutput(kProfile);
  // The y answers the question about b.pro, which exists because it is open for output. Consent
  // does not help there, and the empty line ends the asking.
  EXPECT_EQ(answering("./a.kdf\nlink\n./b.pro\ny\n\n").openOutput(kProfile), nullptr);
  EXPECT_THAT(console.listed(),
              HasSubstr(" *** ERROR File ./a.kdf is read by this run and cannot be overwritten\n"
                        " *** ERROR File link.pro is read by this run and cannot be overwritten\n"
                        " *** ERROR File ./b.pro already open\n"));
  EXPECT_EQ(readFile("a.kdf"), "cards\n");
  // Once read, it stays protected.
  input.reset();
  EXPECT_EQ(answering("link\n\n").openOutput(kProfile), nullptr);
}

TEST_F(Files, FifteenMayBeOpenAtOnce) {
  std::vector<std::unique_ptr<OutputFile>> open;
  // The name is the present count, so each file has a new one. An opening that stops adds nothing
  // to the vector.
  const auto openAnother = [&] {
    open.push_back(answering(std::to_string(open.size()) + "\n").openOutput(kProfile));
  };
  for (int i = 0; i < 15; ++i) openAnother();
  EXPECT_THAT(stopMessage(openAnother), HasSubstr("No more logical units available"));
  // Closing frees the unit, although the object stays in the vector.
  open[3]->CLOFIL();
  EXPECT_EQ(stopMessage(openAnother), "did not stop");
}

TEST_F(Files, ReplacementTakesEffectOnlyWhenClosedAndKeepsLinks) {
  writeFile("real.pro", "old\n");
  fs::create_symlink("real.pro", "link.pro");
  // This file is destroyed without CLOFIL, which must drop the draft and leave the old contents.
  // The two entries are the file and its link.
  answering("link\ny\n").openReplacement(kProfile)->line("abandoned");
  EXPECT_EQ(readFile("real.pro"), "old\n");
  EXPECT_EQ(filesInFolder(), 2);

  const auto file = answering("link\ny\n").openReplacement(kProfile);
  file->line("new");
  file->CLOFIL();
  // The new contents arrive in the file that the link leads to, and the link itself is not
  // replaced.
  EXPECT_EQ(readFile("real.pro"), "new\n");
  EXPECT_TRUE(fs::is_symlink("link.pro"));
  EXPECT_EQ(filesInFolder(), 2);
}

TEST_F(Files, AKilledRunLeavesOneDraftWhichTheNextReplaces) {
  writeFile("a.pro", "old\n");
  writeFile("other", "other\n");
  const auto killedWhileWriting = [&] {
    // The child stops with _Exit, which runs no destructors, so the draft stays behind as after a
    // kill. It also keeps the child from going on with the rest of the test.
    const pid_t child = fork();
    if (child == 0) {
      const auto file = answering("a\ny\n").openReplacement(kProfile);
      file->line("unfinished");
      std::_Exit(0);  // as if killed: nothing is closed or removed
    }
    int status = 1;
    waitpid(child, &status, 0);
  };
  killedWhileWriting();
  killedWhileWriting();
  EXPECT_EQ(readFile("a.pro"), "old\n");
  EXPECT_TRUE(fs::exists("a.pro.draft"));
  // The entries are a.pro, other and a single draft, though two runs were killed: the second used
  // the same draft name and did not add another.
  EXPECT_EQ(filesInFolder(), 3);

  // A draft is not followed where a link would take it.
  fs::remove("a.pro.draft");
  // If the draft were opened through this link, the new contents would overwrite the file other.
  fs::create_symlink("other", "a.pro.draft");
  const auto file = answering("a\ny\n").openReplacement(kProfile);
  file->line("new");
  file->CLOFIL();
  EXPECT_EQ(readFile("a.pro"), "new\n");
  EXPECT_EQ(readFile("other"), "other\n");
  EXPECT_EQ(filesInFolder(), 2);
}

TEST_F(Files, AFullDiskStopsTheRunOnceNamingTheFile) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP();
  fs::create_symlink("/dev/full", "full.pro");
  // Ten characters fit in a buffer, so the failure may not show until the file is closed; 100000
  // can fail while the line is written. Both must give the same message.
  for (const int length : {10, 100000}) {
    const auto file = answering("full\ny\n").openOutput(kProfile);
    const auto write = [&] {
      file->line(std::string(length, 'x'));
      file->CLOFIL();
    };
    EXPECT_THAT(stopMessage(write), HasSubstr(" ERROR ** cannot write file full.pro"));
    // The failure is reported once. Writing or closing again must not stop the run a second time.
    EXPECT_EQ(stopMessage(write), "did not stop");
  }
}

TEST_F(Files, RecordsLieBetweenTheirCounts) {
  const std::string contents(10000, 'r');
  answering("a\n").openOutput(kProfile)->record(std::as_bytes(std::span(contents)));
  EXPECT_EQ(readFile("a.pro"), unformattedRecord(contents));
  const auto file = answering("a\n").openInput(kProfile);
  // The size is that of the data alone, without the counts before and after it.
  EXPECT_EQ(file->record()->size(), contents.size());
  EXPECT_EQ(file->record(), std::nullopt);
}

TEST_F(Files, DamagedRecordsAndEndlessLinesStopTheRun) {
  const std::string good = unformattedRecord("data");
  // The damage is a closing count cut short, a closing count overwritten by "more", and a negative
  // opening count. A sound record stands before each, so the message must name record 2.
  for (const std::string& bad : {good.substr(0, 9), good.substr(0, 8) + "more", bytesOf(-1)}) {
    writeFile("a.pro", good + bad);
    const auto file = answering("a\n").openInput(kProfile);
    file->record();
    EXPECT_THAT(stopMessage([&] { file->record(); }), HasSubstr("record 2 of file a.pro"));
  }
  // There is no newline at all, so without a limit the whole file would be read as one line.
  writeFile("a.pro", std::string(200000, 'x'));
  EXPECT_THAT(stopMessage([&] { answering("a\n").openInput(kProfile)->line(); }),
              HasSubstr("line 1 of file a.pro is too long"));
}

}  // namespace
}  // namespace talvex
