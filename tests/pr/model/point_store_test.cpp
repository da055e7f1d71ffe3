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

}  // namespace
}  // namespace talvex
