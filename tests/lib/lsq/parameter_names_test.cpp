/*
 * Checks that parameter codes survive packing into one integer and that each code gets the right
 * printed name. Names are looked up by family, genus, species, phase and source in a vocabulary
 * filled beforehand, and reserved species are numbered straight through their entries.
 */
#include "lib/lsq/parameter_names.h"

#include <gmock/gmock.h>

#include <array>

#include "small_problem.h"
#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(ParameterCodes, PackAsMixedRadixNumbersWithoutWrapping) {
  ScriptedConsole console;
  const NPACK packing({6, 350, 22});
  // Each radix is one more than its maximum and the first item weighs most: (2 * 351 + 5) * 23 + 3
  // = 16264. On unpacking, the two items that this packing lacks come back as 1.
  EXPECT_EQ(packing.pack(std::array{2, 5, 3}, console.listing), 16264);
  EXPECT_EQ(PUNPAK(packing, 16264), (ParameterCode{2, 5, 3, 1, 1}));

  // The radices multiply to 13268021130, more than 32 bits hold, so the round trip needs 64-bit
  // arithmetic.
  const NPACK largest({6, 350, 60000, 9, 8});
  const ParameterCode last{6, 350, 60000, 9, 8};
  EXPECT_EQ(KUNPAK(largest, KPAK(largest, last, console.listing).value()), last);

  // A negative maximum admits both signs: -3 allows -3 to 3. Values outside give no result and a
  // counted error, without stopping the run.
  const NPACK withSign({-3, 2});
  EXPECT_THAT(withSign.unpack(withSign.pack(std::array{-3, 1}, console.listing).value(), 2),
              ElementsAre(-3, 1));
  EXPECT_EQ(console.listing.inputErrors, 0);
  EXPECT_FALSE(withSign.pack(std::array{-4, 1}, console.listing));
  EXPECT_FALSE(withSign.pack(std::array{4, 1}, console.listing));
  EXPECT_EQ(console.listing.inputErrors, 2);
  EXPECT_THAT(console.listed(), HasSubstr("ITEM      -4 CANNOT BE PACKED USING MAX=      -3"));

  // The product of these radices just exceeds 2 to the power 63, so the packing is refused on
  // construction.
  EXPECT_THAT(stopMessage([] { NPACK({1 << 30, 1 << 30, 7}); }), HasSubstr("WILL NOT FIT"));
  EXPECT_THAT(stopMessage([&] { packing.unpack(0, 0); }), HasSubstr("misuse of NPACK"));
}

TEST(ParameterNames, ComeFromTheWordsOfTheParametersOwnSource) {
  const SmallProblem problem;
  // Codes that differ only in source can have different words: 3.3.2 is SIGM V for the first
  // source and TAUF 2 for the second.
  const std::pair<ParameterCode, const char*> cases[] = {
      {{1, 1, 1, 2, 2}, "     TFAC"}, {{1, 1, 4, 1, 1}, "     C*  "},
      {{2, 2, 4, 1, 1}, "O2   B11 "}, {{2, 1, 23, 1, 1}, "O1   XXXX"},
      {{3, 3, 2, 1, 1}, "SIGM V   "}, {{3, 3, 2, 1, 2}, "TAUF 2   "},
      {{3, 4, 2, 2, 2}, "SIGM 2   "}, {{4, 1, 12345, 1, 1}, "INTS 12345"},
      {{6, 1, 1, 1, 2}, "     SCAL"}, {{6, 3, 17, 1, 2}, "BACK 17  "},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(PARNAM(problem.vocabulary, code).joined(), name);

  const auto failure = [&](const ParameterCode& code) {
    return stopMessage([&] { PARNAM(problem.vocabulary, code); });
  };
  // Genus 4 of family 3 is named above only for phase 2 and source 2, so the same code for the
  // first phase and source must fail.
  EXPECT_THAT(failure({3, 4, 1, 1, 1}), HasSubstr("PARNAM CANNOT FIND NAME"));
  EXPECT_THAT(failure({2, 5, 1, 1, 1}), HasSubstr("PARNAM CANNOT FIND NAME"));
  EXPECT_THAT(failure({7, 1, 1, 1, 1}), HasSubstr("asked for name in family"));
  EXPECT_THAT(failure({5, 1, 1, 1, 1}), HasSubstr("IN MF5ADD"));
}

TEST(ParameterNames, ReservedSpeciesMapToTheirEntriesAndBack) {
  LsqVocabulary vocabulary;
  vocabulary.reserved.entries = {{"FE", {"A", "B"}}, {"MN", {"C", "D", "E"}}};
  // FE takes species 1 and 2, so species 3 is the first word of MN.
  EXPECT_EQ(PARNAM(vocabulary, {5, 1, 3, 1, 1}).joined(), "MN   C   ");
  for (int species = 1; species <= 5; ++species) {
    EXPECT_EQ(MF5ADD::species(vocabulary.reserved, MF5ADD::place(vocabulary.reserved, species)),
              species);
  }
}

TEST(ParameterNames, TheLimitOnWordsIsForEachPhaseAndSource) {
  ScriptedConsole console;
  LsqVocabulary vocabulary;
  const auto add = [&](int count, int source) {
    VOCAB(vocabulary, std::vector(count, LsqWord{"W", {3, 3, 0, 1, source}}), console.listing);
  };
  // Two sources of 200 words each are accepted, though they make 400 together. One more word for
  // the second source goes over its own limit.
  add(200, 1);
  add(200, 2);
  EXPECT_THROW(add(1, 2), RunStopped);
}

}  // namespace
}  // namespace talvex
