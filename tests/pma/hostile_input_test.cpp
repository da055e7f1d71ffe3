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

}  // namespace
}  // namespace talvex
