/*
 * Pins down how a card is read item by item: the value, a code for what ended the reading, and the
 * column where the reader then stands. Tables of cases go through one shared check for words,
 * integers and reals. Further tests cover qualifiers and number lists, which also count errors in
 * the listing of a scripted console, and small helpers for tables, limits and digits.
 */
#include "lib/cards/card_reader.h"

#include <gmock/gmock.h>

#include "lib/cards/lists.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

template <class Value>
struct Case {
  std::string text;
  Value value;
  // 0 means a good reading. Otherwise the code tells what stood in the way: in the cases below a
  // minus gives -14, a point -1, and the letters A and b give 1 and 2.
  int code;
  // Counted from 1. After a good number the reader stands beyond the delimiter; after a bad one it
  // stays on the character that stopped it.
  int column;
};

template <class Value, class Read>
void expectReadings(const std::vector<Case<Value>>& cases, Read read) {
  for (const Case<Value>& each : cases) {
    SCOPED_TRACE(each.text);
    CardReader reader(each.text, 1);
    const Item<Value> item = read(reader);
    // Compared for failed readings too, so the value left after an error is part of what callers
    // may count on.
    EXPECT_EQ(item.value, each.value);
    EXPECT_EQ(item.code, each.code);
    EXPECT_EQ(reader.column(), each.column);
  }
}

TEST(CardReader, ReadsWords) {
  // A word keeps four characters at most, and the rest is skipped up to the blank: after SCAL the
  // reader passes ",1" and stands on the X in column 10. The last case shows that a card ends at
  // column 80, which cuts ABCD to AB.
  expectReadings<std::string>({{"  SCAL,1 X", "SCAL", 0, 10},
                               {"O1", "O1", 0, 4},
                               {"", "", 100, 81},
                               {" 1.5", "", 1, 2},
                               {"0", "", -100, 1},
                               {"-3", "", -14, 1},
                               {"*P2 SCAL", "", -17, 1},
                               {"[", "", 100, 1},
                               {std::string(78, ' ') + "ABCD", "AB", 0, 81}},
                              [](CardReader& reader) { return reader.RDWORD(); });
}

TEST(CardReader, ReadsIntegers) {
  // "5.0" yields 5 but stops on the point in column 2 with code -1. An empty field before a comma
  // gives code 100 here, whereas the reader of reals takes it as a good 0.
  expectReadings<int>({{" -12 3", -12, 0, 6},
                       {"+ 5,", 5, 0, 5},
                       {",5", 0, 100, 2},
                       {"5-", 5, -14, 2},
                       {"5.0", 5, -1, 2},
                       {"b", 0, 2, 1},
                       // A lone minus is no number; a plus may stand apart from its digits.
                       {"-", 0, -14, 1},
                       {" - 5", 0, -14, 2},
                       {"-,5", 0, -14, 1},
                       {"2147483647", 2147483647, 0, 12},
                       {"2147483648", 0, kNumberTooLarge, 12},
                       {std::string(40, '9'), 0, kNumberTooLarge, 42}},
                      [](CardReader& reader) { return reader.RDINTG(); });
}

TEST(CardReader, ReadsReals) {
  // A zero or absent divisor is dropped with code -101 and the rest still counts: "3/E2" is 3
  // times 100. In "END" the E is taken for an exponent, so the N in column 2 is what fails. An
  // exponent too large to read leaves the 1 before it, but one that is merely very negative gives
  // a good 0.
  expectReadings<double>({{"1/3", 1.0 / 3, 0, 5},
                          {"-2.5E-1 7", -0.25, 0, 9},
                          {"1.5e2", 150, 0, 7},
                          {" .5,", 0.5, 0, 5},
                          {"-.12345678", -0.12345678, 0, 12},
                          {",1", 0, 0, 2},
                          {"", 0, 100, 81},
                          {"3/0", 3, -101, 5},
                          {"3/E2", 300, -101, 6},
                          {"0.123456789", 0.123456789, 0, 13},
                          {"1.5.2", 1.5, -1, 4},
                          {"7A", 7, 1, 2},
                          {"--1", 0, -14, 2},
                          {"END", 0, 14, 2},
                          {"E5", 0, 100, 4},
                          // A sign, point or slash without a digit is no number, nor a blank.
                          {"-", 0, -14, 1},
                          {" - 0.29", 0, -14, 2},
                          {"+ 5", 0, -15, 1},
                          {".", 0, -1, 1},
                          {". 29", 0, -1, 1},
                          {"-.", 0, -14, 1},
                          {"-,", 0, -14, 1},
                          {".,", 0, -1, 1},
                          {"/5", 0, -10, 1},
                          {"-E5", 0, -14, 1},
                          {".e2", 0, -1, 1},
                          {"5.", 5, 0, 4},
                          {"-.5", -0.5, 0, 5},
                          {"1E39", 0, kNumberTooLarge, 6},
                          {"1E99999999999", 1, kNumberTooLarge, 15},
                          {std::string(60, '9'), 0, kNumberTooLarge, 62},
                          {"1E-2147483647", 0, 0, 15}},
                         [](CardReader& reader) { return reader.RDREAL(); });
}

TEST(CardReader, QualifiersNameOnlyPhasesAndSourcesOfTheRun) {
  ScriptedConsole console;
  Qualifiers qualifiers{.phaseCount = 2, .sourceCount = 3};
  EXPECT_EQ(CardReader("L *P2*s3 SCAL", 2).RDWORD(qualifiers, console.listing).value, "SCAL");
  EXPECT_EQ(console.listing.inputErrors, 0);
  // Each of these five has a number out of range or none. Each costs one input error, yet the word
  // after it is still read.
  for (const char* text : {"*P3 A", "*S0 A", "*S-1 A", "*S A", "*P99999999999 A"}) {
    EXPECT_EQ(CardReader(text, 1).RDWORD(qualifiers, console.listing).value, "A") << text;
  }
  EXPECT_EQ(console.listing.inputErrors, 5);
  // Checked after the bad qualifiers, which shows that they left the phase and source of the first
  // card, counted from 0, in place.
  EXPECT_EQ(qualifiers.phase, 1);
  EXPECT_EQ(qualifiers.source, 2);
}

TEST(CardReader, ReadsListsAndSeries) {
  using enum NumberList::Fault;
  // A negative step swaps the ends and loses its sign. "STEP 5 1 -2" thus runs from 1 to 5 by 2,
  // while "STEP 1 5 -2" would run from 5 up to 1 and has no points, as its message shows.
  const struct {
    std::string text;
    std::vector<double> values;
    NumberList::Fault fault;
    std::string message;
  } cases[] = {
      {"0 STEP 1 5 2 9", {0, 1, 3, 5, 9}, kNone, ""},
      {"STEP 5 1 -2", {1, 3, 5}, kNone, ""},
      {std::string(77, ' ') + "1 23", {1, 2}, kNone, ""},
      {"STEP 1 5 -2", {}, kNoPoints, "step    5.0000    1.0000    2.0000 gives -ve number"},
      {"STEP 1 5 0", {}, kZeroStep, "zero step length from"},
      {"STEP -1 0 1E-30", {}, kTooMany, "more than     5 numbers read by RDNUMS"},
      {"1 2 3 4 5 6", {1, 2, 3, 4, 5}, kTooMany, "Card says:"},
      {"1 X", {1}, kUnreadable, "cannot interpret card at point     3"},
      {"150 - 5", {150}, kUnreadable, "cannot interpret card at point     5"},
      {"150 . 5", {150}, kUnreadable, "cannot interpret card at point     5"},
      {"150 5 .", {150, 5}, kUnreadable, "cannot interpret card at point     7"},
      // An exponent without its number is no number, and the list does not end there.
      {"150 E5 7", {150}, kUnreadable, "cannot interpret card at point     5"},
      {"150 e 7", {150}, kUnreadable, "cannot interpret card at point     5"},
      {"150 5 E", {150, 5}, kUnreadable, "cannot interpret card at point     7"},
      {"150 5   ", {150, 5}, kNone, ""},
      {"STEP 1 5", {}, kUnreadable, "expecting real number or \"STEP\""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.text);
    ScriptedConsole console;
    // At most five numbers are allowed. A sixth is a fault that keeps the first five, but a series
    // that would overrun adds none of its points.
    const NumberList list = CardReader(each.text, 1).RDNUMS(5, console.listing);
    EXPECT_EQ(list.values, each.values);
    EXPECT_EQ(list.fault, each.fault);
    EXPECT_THAT(console.listed(), HasSubstr(each.message));
    EXPECT_EQ(console.listing.inputErrors, each.fault == kNone ? 0 : 1);
  }
}

TEST(Lists, TablesAreSearchedAndGrown) {
  std::vector<std::string> table{"PB"};
  // Blanks at the end do not count in a match. O is new and goes in at index 1, which fills the
  // table of 2, so S then stops the run.
  EXPECT_EQ(LMATCH("O   ", table, 2), 1);
  EXPECT_EQ(LMATCH("PB  ", table, 2), 0);
  EXPECT_EQ(stopMessage([&] { LMATCH("S", table, 2); }),
            "\n ERROR ** IN LMATCH - TABLE WITH    2 ENTRIES FULL - TRYING TO ADD S   ");
  EXPECT_EQ(NFIND(7, std::vector{3, 7, 7}), 1);
  EXPECT_EQ(MINIM(std::vector{7, 3, 3}), 1);
  // Entries of kMinimUsed or more are passed over, which leaves 9 and 8 and so index 3; if none is
  // left there is no result. Among equals the first wins, as above.
  EXPECT_EQ(MINIM(std::vector{kMinimUsed, 9, kMinimUsed, 8}), 3);
  EXPECT_EQ(MINIM(std::vector{kMinimUsed, kMinimUsed + 1}), std::nullopt);

  // As limits these are pairs with both ends included, so 2 lies in the region from 1 to 2. The 5
  // has no partner and excludes nothing.
  const std::vector<double> bounds{1, 2, 5};
  EXPECT_EQ(PUTPAR(bounds, 2, 9), 5);
  EXPECT_EQ(PUTPAR(bounds, 3, 9), 9);
  EXPECT_TRUE(EXCLD(2, bounds));
  EXPECT_FALSE(EXCLD(5, bounds));
}

TEST(Lists, NumbersAreConverted) {
  ScriptedConsole console;
  // The sign is lost: 1020 is set to the right in five characters, and the last argument adds one
  // blank after it.
  EXPECT_EQ(INTCHR(INTDIG(-1020, console.listing), 5, 1), " 1020 ");
  EXPECT_THAT(stopMessage([&] { INTCHR(INTDIG(100000, console.listing), 5); }),
              HasSubstr("in INTCHR -   6 digits into   5 chars"));
  EXPECT_THAT(console.listed(), HasSubstr("too large for INTDIG"));
  // The fraction is cut off towards zero, so 1.9 becomes 1 and -0.5 becomes 0.
  EXPECT_THAT(INDFLO(INDFIX({1.9, -0.5, -3})), ElementsAre(1, 0, -3));
}

}  // namespace
}  // namespace talvex
