/*
 * Checks how PFALL reads L PKFN cards into a peak function table, reports faulty or missing ones,
 * and writes cards anew from the table. PeakCardsRead feeds its cards through in order and keeps
 * the table, NFFT and the captured listing for the tests to look at.
 */
#include "pf/peak_cards.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scripted_console.h"

namespace talvex {
namespace {

using testing::HasSubstr;

/// The L PKFN cards of source 2, for a shape of two parameters.
struct PeakCardsRead {
  explicit PeakCardsRead(const std::vector<std::string>& cards) {
    for (const std::string& card : cards) {
      CardReader values(card, 8);
      // The word has to be taken first: it moves the reader past the word and any qualifier, and
      // PFALL::read goes on from there with the numbers. The 1 below is source 2 counted from
      // zero.
      const std::string word = values.RDWORD(qualifiers, console.listing).value;
      PFALL::read(word, values, shape, 1, table, NFFT, console.listing);
    }
  }

  // The old card supplies the word and the qualifier, the table the numbers.
  std::string renewed(const std::string& card) {
    CardReader values(card, 8);
    const std::string word = values.RDWORD(qualifiers, console.listing).value;
    return PFALL::newCard(word, values, shape, table);
  }

  ShapeDeclaration shape{.parameters = {{"SIGM", 2}, {"CANI", 7}}};
  Qualifiers qualifiers{.sourceCount = 2};
  PeakFunctionTable table;
  int NFFT = 1;
  ScriptedConsole console;
};

TEST(PFALL, ListsWhatItReads) {
  const PeakCardsRead read({"L PKFN TYPE 2", "L PKFN TOLR 3 0.02", "L PKFN TOLR 1", "L PKFN NFFT 3",
                            "L PKFN SIGM 25 0.5 -2"});
  // A tolerance above 1 counts full widths, and one of 1 or less is a fraction of the peak height;
  // 1 itself falls on the second side. The TYPE card lists nothing.
  EXPECT_EQ(read.console.listed(),
            "\n Tolerance 1:    3.0 full widths at half maximum\n"
            "\n Tolerance 2: to 0.020 of peak height\n"
            "\n Tolerance 1: to 1.000 of peak height\n"
            "\n Number of fast Fourier transforms = 3\n"
            "\nSrc   2 : SIGM - toler.   25.0000  2 pars.:    0.5000   -2.0000\n");
  EXPECT_EQ(read.NFFT, 3);
}

TEST(PFALL, CountsFaultyAndMissingCards) {
  // STEP 1 7 1 stands for the seven values from 1 to 7, just what CANI needs.
  const std::string complete = "L PKFN CANI 0 STEP 1 7 1";
  const struct {
    std::vector<std::string> cards;
    std::string message;
    int errors;
  } cases[] = {{{complete, "L PKFN SIGM 9 1 2"}, "", 0},
               {{}, "CANI", 2},
               {{complete, "L PKFN SIGM 9 1"}, "incorrect number of parameters", 1},
               {{complete, "L PKFN SIGX 9 1 2"}, "after PKFN not recognised", 2},
               {{complete, "L PKFN SIGM 9X 1 2"}, "cannot read a number", 2}};
  // A card with an unknown word or an unreadable number counts twice, once when read and once
  // because SIGM is then missing. A wrong number of coefficients counts once.
  for (const auto& each : cases) {
    PeakCardsRead read(each.cards);
    PFALL::check(read.shape, read.table, read.console.listing);
    EXPECT_THAT(read.console.listed(), HasSubstr(each.message));
    EXPECT_EQ(read.console.listing.inputErrors, each.errors) << each.message;
  }
}

TEST(PFALL, NewCardsKeepTheirQualifierAndReadBack) {
  const std::string card = "L PKFN *S2 SIGM 25 0.5 -2";
  const std::string longCard = "L PKFN *S2 CANI 1 1.25 -2.5E-6 3.125 -4321 5.5 -0.0625 7";
  PeakCardsRead read({card, longCard});
  // Differs from the 0.5 on the card, which shows that the new card takes its numbers from the
  // table.
  read.table.parameters[0].coefficients[0].value = 0.75;
  EXPECT_EQ(read.renewed(card), "L PKFN *S2 SIGM   25.0000    0.750000        -2.00000");
  EXPECT_EQ(read.renewed("L PKFN NFFT  3   "), "L PKFN NFFT  3");

  const PeakCardsRead again({read.renewed(longCard)});
  // Stops the test here if the count is wrong, since the loop would read past the end.
  ASSERT_EQ(countOf(again.table.parameters[1].coefficients), 7);
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(again.table.parameters[1].coefficients[j].value,
              read.table.parameters[1].coefficients[j].value);
  }

  // The wide layout gives the tolerance two more columns and each coefficient four more.
  read.shape.wideTolerance = true;
  EXPECT_THAT(read.renewed(card), HasSubstr("SIGM     25.0000        0.750000"));
}

}  // namespace
}  // namespace talvex
