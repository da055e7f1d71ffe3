/*
 * Reads small crystal data files, saved map files and data lines, and compares the cards, sections
 * and messages that result with what the text should give. The CardFiles tests write a.kdf into a
 * scratch folder, let a scripted keyboard answer the questions for names, and then look at the
 * CardStore and at the listing. A fault shows in one of two ways: as a count in the listing's
 * inputErrors with a line of text, or as a stop whose message stopMessage hands back. The count
 * and the text pile up on one console, so tests that loop over cases in the fixture reset the
 * count. The last tests need no file and build their cards from strings.
 */
#include "lib/cards/card_store.h"

#include <gmock/gmock.h>

#include "lib/cards/data_lines.h"
#include "lib/io/fields.h"
#include "support/card_text.h"
#include "support/scratch_folder.h"
#include "support/stop_message.h"
#include "support/unformatted_record.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Keeps the order of the cards, so that ElementsAre checks their order as well as their content.
std::vector<std::string> textsOf(const std::vector<Card>& cards) {
  std::vector<std::string> texts;
  for (const Card& card : cards) texts.push_back(card.trimmed());
  return texts;
}

// Gives each test its own folder, console and file table, so that no file, answer or error count
// passes from one test to another.
class CardFiles : public testing::Test {
 protected:
  // The first answer names the file without its extension, which openInput completes. The second
  // is there for a reading that also asks for a saved file, as "M GET" does with map.sav. Setting
  // the keyboard text anew drops what an earlier reading left unanswered, so open can be called
  // repeatedly in one test.
  std::unique_ptr<InputFile> open(const std::string& contents) {
    writeFile("a.kdf", contents);
    console.keyboard.str("a\nmap\n");
    return files.openInput({"Crystal data file", ".KDF"});
  }
  // The file object lives only until the return expression is done, so the store that comes back
  // has to stand without it.
  CardStore read(const std::string& contents) {
    return readCrystalDataFile(*open(contents), files, console.listing);
  }

  ScratchFolder folder;
  ScriptedConsole console;
  // Must stay below console: members are built in the order of declaration, and this one is given
  // console.listing.
  FileTable files{console.listing};
};

// Separators before the first card open no section, and two in a row count as one. The four cards
// before them, the Y remark included, make the sources, and the rest makes two phases, the second
// begun by "I NCYC 9" after the indented line.
TEST_F(CardFiles, SectionsBecomeTheSourcesAndThePhases) {
  const CardStore store = read(
      "**\n\nI NCYC 4 CYC1 7 OUTP 16\nl SORC CN\nY a remark\nL SCAL 1\n**\n**\n"
      "L SCAL 2\nC 4\nz note\n  indented\nI NCYC 9\nN third\n");
  EXPECT_EQ(console.listing.inputErrors, 0);
  // Each entry is the index one past the last card of its section: cards 0 to 3 are the sources, 4
  // to 6 the first phase, 7 and 8 the second.
  EXPECT_THAT(store.sectionEnds, ElementsAre(4, 7, 9));
  ASSERT_EQ(store.phases.size(), 2U);
  EXPECT_THAT(textsOf(store.sourceLevel.group('L')), ElementsAre("l SORC CN", "L SCAL 1"));
  EXPECT_THAT(textsOf(FINDCD(store.sourceLevel, 'L', "SCAL")), ElementsAre("L SCAL 1"));
  EXPECT_THAT(textsOf(store.phases[0].group('L')), ElementsAre("L SCAL 2"));
  // Records count from 0 through the whole store, not within a phase: "L SCAL 2" is 4, so the C
  // card is 5.
  EXPECT_EQ(store.phases[0].group('C')[0].record, 5);

  EXPECT_EQ(ONCARD(store.sourceLevel, 'I', "NCYC"), 4);
  EXPECT_EQ(ONCARD(store.phases[1], 'I', "NCYC"), 9);
  EXPECT_EQ(ONCARD(store.phases[1], 'I', "CYC1"), 7);
  EXPECT_THAT(console.listed(),
              HasSubstr("  a remark\n\n Data read by PREFIN from file a.kdf\n"
                        "        1 card   labelled I\n        2 cards  labelled L\n"
                        "\n Diagnostic output at number   16 required\n\n"));
  EXPECT_THAT(console.listed(), HasSubstr("\n Next phase data read by PREFIN from file a.kdf\n"));

  // Record 2 is the Y remark, so the request moves on to record 3. The message further down counts
  // from 1, which is why a request for 6 speaks of record 7.
  EXPECT_EQ(CARDIN(store, 0, 2, console.listing)->record, 3);
  EXPECT_FALSE(CARDIN(store, 0, 6, console.listing));
  EXPECT_THAT(stopMessage([&] { CARDIN(store, 1, 6, console.listing); }),
              HasSubstr("record     7 requested from crystal data is not there"));
}

// Items of the first section serve as defaults for each phase. A phase that sets an item changes
// it for itself alone: PRSK is 2, then 1 on the second phase's card, then 2 again in the third.
TEST_F(CardFiles, ThePhasesWithoutInstructionCardsKeepTheRunsItems) {
  const CardStore store =
      read("I CYC1 3 PRSK 2\nL SORC CN\n**\nC 4\n**\nC 5\nI PRSK 1\n**\nC 6\n--\n");
  ASSERT_EQ(store.phases.size(), 3U);
  const std::pair<int, double> prsk[] = {{0, 2}, {1, 1}, {2, 2}};
  for (const auto& [phase, value] : prsk) {
    EXPECT_EQ(ONCARD(store.phases[phase], 'I', "PRSK"), value) << phase;
    EXPECT_EQ(ONCARD(store.phases[phase], 'I', "CYC1"), 3) << phase;
  }
  // A separator at the end would start one more section, with no cards: it is left out.
  EXPECT_THAT(store.sectionEnds, ElementsAre(2, 3, 5, 6));
  EXPECT_THAT(console.listed(),
              testing::EndsWith("labelled C\n\n WARNING ** the crystal data file ends with a line "
                                "that separates sections, and no cards after it: the empty "
                                "section is ignored\n"));
}

TEST_F(CardFiles, ASecondGroupOfALetterEndsTheReading) {
  // The repeated S stands once in the first section and once inside a phase, since the check has
  // to work in both.
  for (const char* contents : {"S 1\nC 2\nS 3\n**\nC 4\n", "S 1\n**\nC 2\nS 3\n**\nC 4\n"}) {
    // Without the reset the second round would stop with 2 fatal errors in its message instead of
    // 1.
    console.listing.inputErrors = 0;
    // What the unread rest of the file would lack is not reported.
    EXPECT_EQ(stopMessage([&] { read(contents); }),
              "\n\n\n ***    1 fatal error(s) in input on crystal data file");
  }
  EXPECT_THAT(console.listed(), HasSubstr("more than one group of cards labelled S found on"));
}

// The first section is not a phase, so ten sections are still accepted and the eleventh stops the
// run.
TEST_F(CardFiles, NinePhasesAreTheMost) {
  std::string contents = "L SORC CN\n";
  for (int i = 0; i < 9; ++i) contents += "**\nC 4\n";
  EXPECT_EQ(read(contents).phases.size(), 9U);
  EXPECT_THAT(stopMessage([&] { read(contents + "**\nC 4\n"); }),
              HasSubstr("upper limit of     9 on number of phases"));
}

TEST_F(CardFiles, TextBeyondTheCardIsNotLostInSilence) {
  // Only a word or number that column 80 cuts in two, on a card that is read, can be misread.
  EXPECT_EQ(read("C" + field::X(77) + "1234\n").records[0].from(2).RDREAL().value, 12);
  EXPECT_THAT(console.listed(), HasSubstr(" ERROR ** line 1 of file a.kdf has a word or number"
                                          " that runs past column 80: split the card in two"));
  const std::string cut = " ERROR ** line 2 of file a.kdf has a word or number that runs past";
  const std::string lost = " WARNING ** line 2 of file a.kdf goes beyond column 80";
  // Each back part starts in column 80. "0.995" is cut after its first digit, while " O1 OCC" has
  // its blank there and is lost whole, which earns only a warning. Cards of free text, and the B
  // and E cards, are warned of even when a word is cut. A lone "9" or blank ends exactly at column
  // 80 and gives no message.
  const struct {
    std::string front, back, message;
  } cases[] = {
      {"A O1 0 0 0 0.5", "0.995", cut}, {"L VARY", "O1 OCC", cut},
      {"L VARY", " O1 OCC", lost},      {"I NCYC", "10", cut},
      {"N title", "beyond", lost},      {"Y remark", "beyond", lost},
      {"Z note", "beyond", lost},       {"B another program's card", "9.5", lost},
      {"E 1 0.5", "0.5", lost},         {"A O1 0 0 0 0.5", "9", ""},
      {"A O1 0 0 0 0.5", " ", ""},
  };
  for (const auto& [front, back, message] : cases) {
    console.listing.inputErrors = 0;
    // Pads the front to 79 columns, whatever its length, so that the back begins in the last
    // column of the card.
    const std::string line =
        front + field::X(kCardWidth - 1 - static_cast<int>(front.size())) + back;
    // The listing grows from case to case, so only the text added after this point is searched.
    // Otherwise a message from an earlier case could satisfy or spoil this one.
    const std::string listed = console.listed();
    // The C card in front makes the tested line number 2, as the expected messages say.
    read("C 4\n" + line + "\n");
    const std::string said = console.listed().substr(listed.size());
    if (message.empty()) {
      EXPECT_THAT(said, Not(HasSubstr("column 80"))) << line;
    } else {
      EXPECT_THAT(said, HasSubstr(message)) << line;
    }
    EXPECT_EQ(console.listing.inputErrors, message == cut ? 1 : 0) << line;
  }
}

/// A saved map file of `cards`, whose directory counts `extra` more C cards than there are.
std::string savedFile(const std::vector<std::string>& cards, int extra = 0) {
  // Entries 0 to 25 hold, for each letter, the negated number of its first card, entries 26 to 51
  // the count of its cards, and entry 52 the total. For "C 5" and "S X", entries 2 and 18 are -1
  // and -2, entries 28 and 44 are 1, and entry 52 is 2. The first character of a card has to be a
  // capital letter, or the index leaves its part of the table.
  std::array<std::int32_t, 53> directory{};
  std::string records;
  for (const std::string& card : cards) {
    // Raised before it is used below, so the first card has number 1 and its negative differs from
    // the 0 of a letter without cards.
    ++directory[52];
    if (directory[26 + card[0] - 'A']++ == 0) directory[card[0] - 'A'] = -directory[52];
    records += unformattedRecord(field::A(card, kCardWidth));
  }
  // Changes the count of C alone and not the total, so that with a nonzero extra the directory
  // contradicts itself.
  directory[26 + 'C' - 'A'] += extra;
  return unformattedRecord(bytesOf(directory)) + records;
}

// The saved C card replaces "C 4", and the saved "M MESH 1" wins over the new "M MESH 9". The new
// "M CONT 3" takes the place of the saved one, "M PRIN" is dropped, and "N mine" is kept after the
// saved cards. The second phase also has "M GET" but keeps just its own two cards.
TEST_F(CardFiles, SavedCardsTakeThePlaceOfTheSectionThatAsksForThem) {
  writeFile("map.sav", savedFile({"C 5", "M MESH 1", "M PRIN", "M CONT 1", "M DELT 2", "S X"}));
  const CardStore store =
      read("L SORC CN\n**\nN mine\nC 4\nM MESH 9\nM CONT 3\nM GET\n**\nM GET\nM PLOT\n");
  EXPECT_THAT(textsOf(store.records),
              ElementsAre("L SORC CN", "C 5", "M MESH 1", "M DELT 2", "M CONT 3", "M GET", "S X",
                          "N mine", "M GET", "M PLOT"));
  EXPECT_THAT(store.sectionEnds, ElementsAre(1, 8, 10));
  // Shows that records are renumbered after the exchange: seven cards, 0 to 5 and this one, now
  // lead up to S.
  EXPECT_EQ(store.phases[0].group('S')[0].record, 6);
  EXPECT_THAT(console.listed(), HasSubstr(" \"M GET\" card given;  crystal data read from map.sav "
                                          "   and given relevant new M cards"));
}

TEST_F(CardFiles, AFaultySavedFileStopsTheRun) {
  const std::string good = savedFile({"C 5", "S X"});
  // In turn: a file that ends before its last card is complete, a directory counting two C cards
  // where there is one, C cards parted by an S card, a file with no cards at all, and a first
  // record too short to be a directory.
  for (const std::string& bad :
       {good.substr(0, good.size() - 88), savedFile({"C 5"}, 1), savedFile({"C 5", "S X", "C 6"}),
        savedFile({}), unformattedRecord("short")}) {
    writeFile("map.sav", bad);
    EXPECT_THAT(stopMessage([&] { read("M GET\n"); }), HasSubstr("saved Fourier file map.sav"));
  }
}

TEST_F(CardFiles, DataLinesGiveIndicesValuesAndOneTitle) {
  const auto file = open("My list\n\n1 -2 0.5 1.5E2 3 4\n1 2 3\n1 2\n1 2 3 ***\nOne\nTwo\n");
  // The calls share one open file, so each goes on where the last one ended.
  const auto next = [&] { return RDDATA(*file, 2, TitleLine::kAllowed, console.listing); };
  const DataLine first = next().value();
  EXPECT_EQ(first.title, "My list");
  EXPECT_THAT(first.indices, ElementsAre(1, -2, 0.5));
  // Two values are asked for, so the 4 at the end of the line is left out without complaint.
  EXPECT_THAT(first.values, ElementsAre(150, 3));
  // A line with three indices and nothing more is valid and gives an empty list.
  EXPECT_TRUE(next()->values.empty());
  // A call that stops has used up the faulty line, so the next call meets the following one and
  // not the same fault again.
  for (const char* fault : {"a.kdf, line 5", "a.kdf, line 6", "letters on data file"}) {
    EXPECT_THAT(stopMessage(next), HasSubstr(fault));
  }
  // The end of the file is an empty result, not a stop, so a caller can loop until it comes.
  EXPECT_FALSE(next());
}

TEST_F(CardFiles, ALoneSignOrPointOnADataLineIsNoNumber) {
  // If a lone sign, point or exponent were skipped or taken as 0, the numbers after it would land
  // in the wrong places unnoticed. The fault depends on where it stands: among the first three
  // numbers it is an index that is missing.
  const struct {
    const char* line;
    const char* fault;
  } cases[] = {
      {"1 2 3 150 . 5", "line 2: cannot read a number after the indices"},
      {"1 2 3 150 - 5", "line 2: cannot read a number after the indices"},
      {"1 2 3 150 5 .", "line 2: cannot read a number after the indices"},
      {"1 2 3 150 E5 7", "line 2: cannot read a number after the indices"},
      {"1 2 3 150 E", "line 2: cannot read a number after the indices"},
      {"1 - 3 150", "line 2: expecting the three indices"},
      {". 2 3 150", "line 2: expecting the three indices"},
  };
  for (const auto& [line, fault] : cases) {
    const auto file = open(std::string("Title\n") + line + "\n");
    EXPECT_THAT(stopMessage([&] { RDDATA(*file, 3, TitleLine::kAllowed, console.listing); }),
                HasSubstr(fault))
        << line;
  }
}

TEST(FindingCards, GoesByFirstWordOrByItem) {
  const CardSection cards = sectionOf("LSCAL 1\nL  SCAT 2\nl FIX A\nL VARY B WGHT 3 NONE\nL\nN Pb");
  // The word may follow the letter directly or after blanks, and its beginning is enough: SC finds
  // both SCAL and SCAT.
  EXPECT_THAT(textsOf(FINDCD(cards, 'L', "SC")), ElementsAre("LSCAL 1", "L  SCAT 2"));
  // The result follows the order of the cards, not that of the words asked for.
  EXPECT_THAT(textsOf(CDSCAN(cards, 'L', {"VARY", "FIX"})),
              ElementsAre("l FIX A", "L VARY B WGHT 3 NONE"));
  EXPECT_EQ(ONCARD(cards, 'L', "WGHT"), 3);
  // A word that is present without a number gives 0, whereas one that is on no card gives no
  // value. Callers can tell the two apart.
  EXPECT_EQ(ONCARD(cards, 'L', "NONE"), 0);
  EXPECT_EQ(ONCARD(cards, 'L', "BACK"), std::nullopt);

  CapturedText echo;
  EXPECT_EQ(INPUTN(cards, echo), " Pb");
  EXPECT_EQ(INPUTN({}, echo), "UNTITLED");
  EXPECT_EQ(echo.text, "  Pb\n");
}

TEST(InstructionCards, ReportWhatTheyCannotHold) {
  ScriptedConsole console;
  // Two separate errors: the number 1E99 is too large to keep, so NCYC is dropped instead of
  // holding a wrong value, and "$" is no word.
  const InstructionCardValues values =
      INPUTI({cardOf("I PRIN 2 NCYC 1E99"), cardOf("I $")}, console.listing);
  EXPECT_EQ(values.find("PRIN"), 2);
  EXPECT_EQ(values.find("NCYC"), std::nullopt);
  EXPECT_EQ(console.listing.inputErrors, 2);

  // Seven cards of three items make 21, one more than are kept. Repeated words take up places too.
  EXPECT_EQ(INPUTI(std::vector(7, cardOf("I PRIN 1 PRFC 2 PRPR 3")), console.listing).items.size(),
            20U);
  EXPECT_THAT(console.listed(), HasSubstr("more than 20 items on I cards"));
}

TEST(InstructionCards, NoItemIsMisreadInSilence) {
  // Words count by their first four letters, so NCYCLES is NCYC. An unknown word is only warned
  // of, and its number goes with it, so that PRIN after it is still read. A known word without a
  // number is an error and is not kept, while in "NCYC 3 5" the item stands and the stray 5 is the
  // error.
  const struct {
    std::string card;
    int errors;
    std::string message;
    std::vector<std::string> words;  ///< of the items kept
  } cases[] = {
      {"I NCYC 3 PRIN 0", 0, "", {"NCYC", "PRIN"}},
      {"I NCYCLES 3", 0, "", {"NCYC"}},
      {"I NCYK 2 PRIN 0", 0, " WARNING ** the I card word NCYK is read by nothing", {"PRIN"}},
      {"I NCYC,3", 1, " ERROR ** the I card word NCYC needs a number after it", {}},
      {"I NCYC PRIN 0", 1, " ERROR ** the I card word NCYC needs a number", {"PRIN"}},
      {"I PRIN 0 ZBAK", 1, " ERROR ** the I card word ZBAK needs a number", {"PRIN"}},
      {"I NCYC 3 5", 1, "cannot interpret card at point", {"NCYC"}},
      {"I EVEN", 0, " WARNING ** the I card word EVEN is read by nothing", {}},
  };
  for (const auto& [card, errors, message, words] : cases) {
    ScriptedConsole console;
    const InstructionCardValues values = INPUTI({cardOf(card)}, console.listing);
    EXPECT_EQ(console.listing.inputErrors, errors) << card;
    // Warnings and errors both carry "**", so its absence shows that neither was given.
    if (message.empty()) {
      EXPECT_THAT(console.listed(), Not(HasSubstr("**"))) << card;
    } else {
      EXPECT_THAT(console.listed(), HasSubstr(message)) << card;
    }
    std::vector<std::string> kept;
    for (const auto& item : values.items) kept.push_back(item.word);
    EXPECT_EQ(kept, words) << card;
  }
}

TEST(InstructionCards, ALookupOfAWordOutsideTheirTableIsAProgramError) {
  // The table decides what is warned of, so a reader whose word it lacks must fail at once.
  const InstructionCardValues none;
  EXPECT_THAT(stopMessage([&] { none.find("NCYK"); }),
              HasSubstr("PROGRAM ERROR ** I card word NCYK missing"));
}

}  // namespace
}  // namespace talvex
