/*
 * Walks one source-level section and two phase sections of cards and compares a text summary of
 * each card, which shows how the *S and *P qualifiers carry over from one card to the next.
 */
#include "pr/setup/l_cards.h"

#include <gtest/gtest.h>

#include "support/card_text.h"

namespace talvex {
namespace {

/// For each card: its word, source and phase, and the number that comes next.
std::string summaryOf(const std::vector<LCard>& cards) {
  std::ostringstream summary;
  for (const LCard& card : cards) {
    summary << card.word << ' ' << qualifierText(card.source, card.phase) << ' '
            << card.values().RDREAL().value << (card.onlyPhase() ? " alone" : "") << '\n';
  }
  return summary.str();
}

TEST(LCards, QualifiersStayInForceWithinTheirSectionOnly) {
  CardStore store;
  store.sourceLevel = sectionOf(
      "L ZERO-1000.5\n"
      "L *S2 ZERO 1\n"
      "L VARY *S1 SCAL\n"
      "L WVLN *P2 2\n"
      "L ZERO 3\n"
      "L *P1 SCALE *S1 4\n"
      "L *S2 THE290\n");
  // Each section starts afresh at source 1, and a phase section at its own phase: SPHA 5 is *S1
  // although the source-level cards ended on *S2, and SPHA 7 is *S1 *P2 without naming either.
  store.phases = {sectionOf("L SPHA 5\nL *S2 *P2 OMIT 6"), sectionOf("L SPHA 7")};
  ScriptedConsole console;
  const LCardGroups groups = walkLCards(store, 2, console.listing);

  EXPECT_EQ(summaryOf(groups.sourceLevel),
            "ZERO *S1 *P1 -1000.5\n"
            "ZERO *S2 *P1 1\n"
            "VARY *S2 *P1 0\n"
            "WVLN *S2 *P2 2 alone\n"
            "ZERO *S2 *P2 3\n"
            "SCAL *S1 *P1 4\n"
            "THE2 *S2 *P1 90\n");
  EXPECT_EQ(summaryOf(groups.phases[0]), "SPHA *S1 *P1 5\nOMIT *S2 *P2 6 alone\n");
  EXPECT_EQ(summaryOf(groups.phases[1]), "SPHA *S1 *P2 7\n");
  EXPECT_EQ(groups.sourceLevel[5].head(), "L *P1 SCALE *S1");
  EXPECT_EQ(console.listing.inputErrors, 0);
}

}  // namespace
}  // namespace talvex
