#include "pr/model/point_store.h"

#include <gmock/gmock.h>

#include "support/stop_message.h"

namespace talvex {
namespace {

using testing::HasSubstr;

TEST(PointStore, StopsOnACallOutOfTurnOrAnImpossibleSize) {
  STORER store(2, 2, 1);
  PointSums sums(2, 1);
  EXPECT_THAT(stopMessage([&] { store.write(sums); }), HasSubstr("expecting a write"));
  store.read(sums);
  EXPECT_THAT(stopMessage([&] { store.read(sums); }), HasSubstr("was expecting a read"));
  EXPECT_THAT(stopMessage([] { STORER(8'000'000, 9, 500); }), HasSubstr("Error allocating array"));
}

TEST(PointStore, SaysWhatToReduceJustPastItsLimit) {
  // 2^28 values of 4 bytes fill 1 GiB: one for the background, one for each phase and variable.
  constexpr int kLimit = 1 << 28;
  const struct {
    int points, phases, variables;
  } cases[] = {{kLimit / 4 + 1, 2, 1}, {kLimit / 16 + 1, 9, 6}, {kLimit / 256 + 1, 3, 252}};
  for (const auto& each : cases) {
    EXPECT_THAT(stopMessage([&] { STORER(each.points, each.phases, each.variables); }),
                HasSubstr("use fewer points, phases or variables"))
        << each.points;
  }
  // With one phase nothing is carried, so nothing is held.
  EXPECT_NO_THROW(STORER(kLimit, 1, 500));
}

}  // namespace
}  // namespace talvex
