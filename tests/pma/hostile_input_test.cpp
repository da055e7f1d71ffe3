/*
 * Runs sets of input cards through judged and checks the status, the fault and the screen text of
 * the Verdict. Seeds taken as they stand have to finish with status 0. Edited copies with zero,
 * tiny or huge numbers may instead end with status 1 and a named message, but a fault fails either
 * test.
 */
#include <gmock/gmock.h>

#include "support/packed_run.h"

namespace talvex {
namespace {

using testing::HasSubstr;

const std::string kSeeds = TALVEX_SOURCE_DIR "/fuzz/seeds/";

// A seed that stopped early would keep the fuzzer from the code that it was written to reach.
TEST(HostileInput, SeedsOfTheFuzzerComplete) {
  for (const auto& seed : std::filesystem::directory_iterator(kSeeds)) {
    const Verdict verdict = judged(unpacked(readFile(seed.path())));
    EXPECT_EQ(verdict.status, 0) << seed.path() << verdict.screen;
    EXPECT_EQ(verdict.fault, "") << seed.path();
  }
}

TEST(HostileInput, EndsSoundly) {
  const struct {
    std::string seed;
    std::vector<std::pair<std::string, std::string>> changes;
    std::string message;  ///< empty for a run that completes
  } cases[] = {
      {"constraints_only", {{"TI OX 1.95", "TI OX 0"}}, "atoms OX and TI coincide"},
      {"two_sources_two_phases",
       {{"SCAL 2000", "SCAL 3E38"}, {"NCYC 2", "NCYC 1"}},
       "derivative for basic variable 1 is not finite"},
      {"pawley", {{"SCAL 2000", "SCAL 1E-20"}, {"NCYC 2", "NCYC 1"}}, "too large for the files"},
      {"triclinic", {{"A C1 0 0 0", "A C1 0 0 1E11 1\nA C1 0 0 1E11"}}, ""},
      {"modulated", {{"PROP 0 0.15", "PROP 3000 0.15"}}, ""},
  };
  for (const auto& [seed, changes, message] : cases) {
    std::string input = readFile(kSeeds + seed);
    // The changes build on one another: a later pair searches the text that an earlier pair has
    // already altered.
    for (const auto& [from, to] : changes) input = replaced(input, from, to);
    SCOPED_TRACE(seed + " with " + changes.front().second);
    const Verdict verdict = judged(unpacked(input));
    EXPECT_EQ(verdict.fault, "");
    EXPECT_EQ(verdict.status, message.empty() ? 0 : 1) << verdict.screen;
    // An empty message is part of any text, so for runs that complete this line asks nothing and
    // the status decides.
    EXPECT_THAT(verdict.screen, HasSubstr(message));
  }
}

}  // namespace
}  // namespace talvex
