/*
 * Checks how L VARY, L FIX, L RELA and L FUDG cards become a table of variables and a set of shift
 * limits. Each case starts from a new small problem, hands it the cards and compares the resulting
 * variables, or the messages, with what is expected. Requests take effect in card order, but those
 * made by symmetry hold against the cards. Relations can bring in parameters that no card asked to
 * vary, and the tests check when this is reported.
 */
#include "lib/lsq/request_cards.h"

#include <gmock/gmock.h>

#include "small_problem.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

/// The variables as "family.genus.species", with any phase or source beyond the first.
std::string summary(const LsqParameterTable& table) {
  std::string text;
  for (const LsqParameterTable::Variable& variable : table.variables) {
    const ParameterCode& code = variable.code;
    // The text follows the order of the table, which need not be that of the cards: SCAL 1 BACK 3
    // TFAC comes out as 1.1.1 6.1.1 6.3.3.
    text += (text.empty() ? "" : " ") + std::to_string(code.family) + "." +
            std::to_string(code.genus) + "." + std::to_string(code.species) +
            (code.phase > 1 ? "P2" : "") + (code.source > 1 ? "S2" : "");
  }
  return text;
}

TEST(FixAndVaryCards, ChooseTheVariables) {
  // A *S2 after the verb holds for one parameter, and may even stand between its words, as in BACK
  // *S2 2. Before the verb it holds for the whole card until an item overrides it. Where cards
  // disagree the later one wins: FIX O2 ITF before VARY ALL ITF leaves O2 varied, and after it
  // takes O2 out. FIX ONLY varies whatever it does not name.
  const std::pair<const char*, const char*> cases[] = {
      {"L VARY SCAL 1 BACK 3 TFAC", "1.1.1 6.1.1 6.3.3"},
      {"L VARY *S2 SCAL BACK 1 BACK *S2 2", "6.3.1 6.1.1S2 6.3.2S2"},
      {"L *S2 VARY SCAL BACK 1 *S1 SCAL", "6.1.1 6.1.1S2 6.3.1S2"},
      {"L VARY ALL SCAL", "6.1.1"},
      {"L VARY ALL SIGM *S2 *P2 ALL SIGM", "3.3.1 3.3.2 3.3.3 3.4.1P2S2 3.4.2P2S2"},
      {"L VARY SIGM V V X ALL V", "2.4.1 3.3.2"},
      {"L VARY SIGM X SIGM Z *S2 SIGM Y", "3.3.1 3.3.3 3.4.2S2"},
      {"L VARY O2 XYZT O SCAT O3 12AB", "2.1.10 2.2.1 2.2.2 2.2.3 2.2.12 2.3.12"},
      {"L VARY O1 MUS O2 PSIS", "2.1.21 2.1.22 2.2.13 2.2.14 2.2.15 2.2.16"},
      {"L VARY ALL CELL\nL FIX D* E* F*", "1.1.2 1.1.3 1.1.4"},
      {"L VARY ALL ITF\nL FIX O2 ITF", "2.1.12 2.3.12 2.4.12"},
      {"L FIX O2 ITF\nL VARY ALL ITF", "2.1.12 2.2.12 2.3.12 2.4.12"},
      {"L VARY ALL X\nL FIX ALL FAM2\nL VARY ALL X\nL FIX ALL O3", "2.1.1 2.2.1 2.4.1"},
      {"L FIX ONLY ALL FAM1 ALL FAM2 ALL SIGM ALL INTS ALL BACK *S2 ALL BACK\nL VARY ONLY",
       "3.3.1S2 3.4.1S2 3.4.2S2 6.1.1 6.1.1S2"},
      {"L RELA 1 1 O1 ITF 1 O2 ITF\nL VARY O1 ITF", "2.1.12 2.2.12"},
  };
  for (const auto& [cards, expected] : cases) {
    SmallProblem problem;
    EXPECT_EQ(summary(problem.variablesFrom(cards)), expected) << cards;
    EXPECT_EQ(problem.listed(), "") << cards;
  }
}

// A comma parts the words of a card as a blank does; the answer is the card written with blanks.
TEST(FixAndVaryCards, ReadACommaAsABlank) {
  const std::pair<const char*, const char*> cases[] = {
      {"L VARY TFAC,SCAL 1 ALL BACK", "L VARY TFAC SCAL 1 ALL BACK"},
      {"L VARY SCAL,1,BACK 2", "L VARY SCAL 1 BACK 2"},
      {"L VARY TFAC, SCAL ,BACK,3", "L VARY TFAC SCAL BACK 3"},
      {"L VARY O1 X,O2,Z", "L VARY O1 X O2 Z"},
      {"L VARY ALL,ITF\nL FIX O2,ITF", "L VARY ALL ITF\nL FIX O2 ITF"},
      {"L VARY *S2 SCAL,BACK 1", "L VARY *S2 SCAL BACK 1"},
  };
  for (const auto& [withCommas, withBlanks] : cases) {
    // Separate problems, because the requests of one deck would otherwise carry over to the next.
    SmallProblem commas;
    SmallProblem blanks;
    const std::string expected = summary(blanks.variablesFrom(withBlanks));
    // Without this check, two decks that both failed to read would give equal summaries and pass.
    ASSERT_EQ(blanks.listed(), "") << withBlanks;
    EXPECT_EQ(summary(commas.variablesFrom(withCommas)), expected) << withCommas;
    EXPECT_EQ(commas.listed(), "") << withCommas;
  }
}

TEST(FixAndVaryCards, SymmetryHoldsAgainstThem) {
  SmallProblem problem;
  problem.requests.FIXKK({2, 1, 1, 1, 1}, Origin::kSymmetry);
  // Genus 0 stands for all atoms, so this holds Y of O1 as well. The message expected below names
  // only X, which was fixed for O1 itself.
  problem.requests.FIXKK({2, 0, 2, 1, 1}, Origin::kSymmetry);
  // Z is merely switched off, a default that a card may override, so it is the one coordinate that
  // ends up varied.
  problem.requests.FIXKK({2, 1, 3, 1, 1}, Origin::kSwitchedOff);
  EXPECT_EQ(summary(problem.variablesFrom("L VARY O1 XYZ")), "2.1.3");
  EXPECT_EQ(problem.listed(), " Ignored request to vary parameter O1  X    - fixed by symmetry\n");
}

TEST(FixAndVaryCards, OneOfSeveralParametersTiedBySymmetryFreesThemAll) {
  SmallProblem problem;
  for (const int other : {3, 4}) {
    // The relations are A* - B* = 0 and A* - C* = 0. B* and C* are tied only through A*, so asking
    // for B* must free A* first and then C*.
    problem.requests.ADDCON({{{1, 1, 2, 1, 1}, 1}, {{1, 1, other, 1, 1}, -1}}, Origin::kSymmetry);
  }
  const LsqParameterTable table = problem.variablesFrom("L VARY B*");
  EXPECT_EQ(summary(table), "1.1.2 1.1.3 1.1.4");
  // Three parameters are varied, but two relations leave a single independent variable.
  EXPECT_EQ(table.basicCount(), 1);
}

TEST(FixAndVaryCards, SayWhenARelationVariesWhatWasFixedOrNeverAskedFor) {
  const std::string kTie = "L RELA 1 1 O1 ITF 1 O2 ITF\n";
  const std::string kSaid = "O1 ITF is varied, because an L RELA card ties it to O2 ITF";
  const struct {
    std::string cards;
    std::string variables;
    std::string said;  ///< empty for nothing
  } cases[] = {
      {kTie + "L FIX O1 ITF\nL VARY O2 ITF", "2.1.12 2.2.12",
       kSaid + ", which is varied, though an L FIX card fixes O1 ITF"},
      {kTie + "L FIX ALL ITF\nL VARY O2 ITF", "2.1.12 2.2.12", "an L FIX card fixes O1 ITF"},
      {kTie + "L VARY O2 ITF", "2.1.12 2.2.12", "though no L VARY card names O1 ITF"},
      {kTie + "L VARY O1 ITF O2 ITF", "2.1.12 2.2.12", ""},
      {kTie + "L VARY O2 ITF O1 ITF", "2.1.12 2.2.12", ""},
      {kTie + "L VARY ALL ITF", "2.1.12 2.2.12 2.3.12 2.4.12", ""},
      {kTie + "L FIX ONLY\nL VARY O2 ITF", "", ""},
      // A later L FIX holds, and then the relation holds the other still.
      {kTie + "L VARY O2 ITF\nL FIX O1 ITF", "", ""},
  };
  for (const auto& each : cases) {
    SmallProblem problem;
    const LsqParameterTable table = problem.variablesFrom(each.cards);
    listTiedVaries(table, problem.requests, problem.vocabulary, problem.listing);
    // The FIX ONLY case varies many other parameters, so only its messages are checked and its
    // `variables` field is not used.
    if (each.cards.find("ONLY") == std::string::npos) {
      EXPECT_EQ(summary(table), each.variables) << each.cards;
    }
    if (each.said.empty()) {
      EXPECT_THAT(problem.listed(), Not(HasSubstr("is varied, because"))) << each.cards;
    } else {
      EXPECT_THAT(problem.listed(), HasSubstr(" WARNING ** ")) << each.cards;
      EXPECT_THAT(problem.listed(), HasSubstr(each.said)) << each.cards;
    }
  }
}

TEST(FixAndVaryCards, ARelationThatSymmetryAlsoMakesIsNoReasonToWarn) {
  // O2 X is varied with O1 X by symmetry, whatever the L RELA card says.
  const ParameterCode x1{family::kAtom, 1, family::kFirstCoordinate, 1, 1};
  const ParameterCode x2{family::kAtom, 2, family::kFirstCoordinate, 1, 1};
  for (const bool bySymmetry : {false, true}) {
    SmallProblem problem;
    // The terms 1 and -1 make the two coordinates equal, the same tie as the card makes. With it
    // in place O2 X would move even without the card, so the card is no longer the cause.
    if (bySymmetry) problem.requests.ADDCON({{x1, 1}, {x2, -1}}, Origin::kSymmetry);
    const LsqParameterTable table = problem.variablesFrom("L RELA 1 1 O1 X 1 O2 X\nL VARY O1 X");
    listTiedVaries(table, problem.requests, problem.vocabulary, problem.listing);
    EXPECT_EQ(summary(table), "2.1.1 2.2.1");
    EXPECT_EQ(problem.listed().find("O2 X is varied, because") != std::string::npos, !bySymmetry);
  }
}

TEST(FixAndVaryCards, WarnOfAParameterThatTheRunLacks) {
  SmallProblem problem;
  // Items that the run lacks are passed over one by one, and TFAC at the end of the card is still
  // varied. These are warnings, so the count of input errors stays at zero.
  EXPECT_EQ(summary(problem.variablesFrom("L VARY  BACK 4 *P2 SCAL KX TFAC")), "1.1.1");
  EXPECT_EQ(problem.listing.inputErrors, 0);
  for (const std::string item : {"BACK 4", "*P2 SCAL", "KX"}) {
    EXPECT_THAT(problem.shown(), HasSubstr("WARNING ** \"" + item + "\" on L VARY card"));
  }
}

TEST(RequestCards, ThatMakeNoSenseAreCountedErrors) {
  // Most of these fail on their form: an unknown word, a missing number, or a group where a single
  // parameter is needed. In L RELA each parameter needs its own coefficient, and neither ALL nor a
  // FAM word may stand for one.
  const std::pair<const char*, const char*> cases[] = {
      {"L VARY NONE X TFAC", "cannot read parameter"},
      {"L VARY BACK", "cannot read parameter"},
      {"L VARY BACK 0", "cannot read parameter"},
      {"L VARY SIGM SCAL", "cannot read parameter"},
      {"L VARY BACK XYZ", "cannot read parameter"},
      {"L VARY CELL O1", "cannot read parameter"},
      {"L VARY ALL ONLY", "cannot read parameter"},
      {"L VARY TAUF 1", "cannot read parameter"},
      {"L VARY INTS 99999999999", "CANNOT BE PACKED"},
      {"L RELA 3 1 O1 X", "Relation type"},
      {"L RELA 1 1 O1 X", "cannot interpret L RELA"},
      {"L RELA 1 O1 X O2 X", "cannot interpret L RELA"},
      {"L RELA 2 1 O1 X O2 X", "cannot interpret L RELA"},
      {"L RELA 2 1 O1 X 1 ALL Y", "cannot interpret L RELA"},
      {"L RELA 2 1 O1 X 1 O2 FAM2", "cannot interpret L RELA"},
      {"L RELA 2 1 BACK 1 1 BACK 4", "no refinable parameter"},
      {"L FUDG O1 XYZ 0.5",
       "\"O1 XYZ\" not allowed on L FUDG card: XYZ after an atom is a group, not a parameter; "
       "name each parameter, or give ALL XYZ"},
      {"L FUDG SCAL 0.5 O2 BIJ GE 0", "\"O2 BIJ\" not allowed on L FUDG card: BIJ after an atom"},
      {"L FUDG ONLY", "\"ONLY\" not allowed on L FUDG card"},
      {"L FUDG TFAC SCAL 0.5", "need a factor"},
      {"L FUDG TFAC GE", "need a factor"},
      {"L FUDG O1 X GE 0.40 LE 0.30",
       "\"O1 X GE 0.40 LE 0.30\" on L FUDG card: the lower limit is above the upper"},
      {"L FUDG ALL XYZB 0.5 ALL XYZB 0.5 ALL XYZ 0.5", "fudge factors"},
  };
  for (const auto& [cards, message] : cases) {
    SmallProblem problem;
    // A card with an error varies nothing, not even the valid items on it, such as TFAC after NONE
    // X.
    EXPECT_EQ(summary(problem.variablesFrom(cards)), "") << cards;
    EXPECT_GT(problem.listing.inputErrors, 0) << cards;
    EXPECT_THAT(problem.listed(), HasSubstr(message)) << cards;
    // The messages may mention ONLY just where the user wrote it.
    if (std::string(cards).find("ONLY") == std::string::npos) {
      EXPECT_THAT(problem.listed(), Not(HasSubstr("ONLY"))) << cards;
    }
    // A relation that fails part way must not leave a constraint behind.
    EXPECT_TRUE(problem.requests.constraints().empty()) << cards;
  }
  // Unlike the cases above, this one stops the run instead of adding to the error count.
  EXPECT_THAT(stopMessage([] { SmallProblem().variablesFrom("L VARY ALL 3"); }),
              HasSubstr("'ALL' read, but"));
}

TEST(FudgeCards, DampAndLimitShifts) {
  SmallProblem problem;
  // The first item that covers a parameter decides alone. O1 X has limits but no factor, so ALL
  // XYZ 0.5 does not damp it, and O2 Y keeps the 0.5 of ALL XYZ since its own 0.1 comes later.
  // Limits may be given in either order.
  problem.variablesFrom(
      "L FUDG O1 X LE 0.4 GE 0.1 SCAL 0.25 ALL XYZ 0.5 O2 Y 0.1\n"
      "L FUDG ALL ITF GE 0 *S2 SCAL 1.5");
  EXPECT_EQ(problem.listing.inputErrors, 0);
  // For O1 X a shift of 0.2 gives 0.45, cut to 0.4, and -0.2 gives 0.05, raised to 0.1. O2 Y in
  // phase 2 has no item, so it moves by the full shift to 0.45.
  const struct {
    ParameterCode code;
    double shift;
    Real expected;
  } cases[] = {
      {{2, 1, 1, 1, 1}, 0.2, 0.4F},  {{2, 1, 1, 1, 1}, -0.2, 0.1F}, {{2, 1, 1, 1, 1}, 0.1, 0.35F},
      {{2, 2, 2, 1, 1}, 0.2, 0.35F}, {{2, 2, 2, 2, 1}, 0.2, 0.45F}, {{2, 3, 12, 1, 1}, -1, 0},
      {{6, 1, 1, 1, 1}, 1, 0.5F},    {{6, 1, 1, 1, 2}, 1, 1.75F},
  };
  for (const auto& each : cases) {
    // From 0.25: the factor on the shift, then the lower limit, then the upper.
    const Fudge fudge = problem.fudges.of(each.code);
    // An absent factor means the whole shift is applied.
    double value = 0.25 + fudge.factor.value_or(1) * each.shift;
    if (fudge.lowest) value = std::max(value, *fudge.lowest);
    if (fudge.highest) value = std::min(value, *fudge.highest);
    EXPECT_FLOAT_EQ(static_cast<Real>(value), each.expected);
  }
}

TEST(FudgeCards, AnItemThatAnEarlierOneCoversIsNamedAsNeverUsed) {
  // Only the order of items counts, whether they share a card or not. A factor and a limit for one
  // parameter are not merged when given as two items, so the second is reported. An item is not
  // reported if it still covers something new, or if the general item follows the particular one.
  const std::pair<std::string, bool> cases[] = {
      {"L FUDG ALL ITF 0.5 O2 ITF LE 0.52", true},
      {"L FUDG ALL ITF 0.5\nL FUDG O2 ITF LE 0.52", true},
      {"L FUDG O2 ITF 0.5 O2 ITF GE 0", true},
      {"L FUDG ALL X 0.5 ALL XYZ GE 0", false},  // Y and Z are not covered
      {"L FUDG O2 ITF LE 0.52 ALL ITF 0.5", false},
      {"L FUDG ALL ITF 0.5 *S2 SCAL 1.5 SCAL 2", false},
  };
  for (const auto& [cards, neverUsed] : cases) {
    SmallProblem problem;
    problem.variablesFrom(cards);
    // An unused item is mentioned in the listing but is not an input error.
    EXPECT_EQ(problem.listing.inputErrors, 0) << cards;
    EXPECT_EQ(problem.listed().find("is never used") != std::string::npos, neverUsed) << cards;
  }
}

}  // namespace
}  // namespace talvex
