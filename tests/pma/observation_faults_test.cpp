#include <gmock/gmock.h>

#include "support/packed_run.h"

namespace talvex {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kSeeds = TALVEX_SOURCE_DIR "/fuzz/seeds/";

// A profile that is no number names the point, and the likelier cause: a point far outside the
// range is more often a misread file than a wrong model.
TEST(ObservationFaults, AProfileThatIsNoNumberNamesItsPoint) {
  const struct {
    std::vector<std::pair<std::string, std::string>> changes;
    std::string message;
    const char* notSaid;
  } cases[] = {
      // A quadratic background overflows at x = 1e30.
      {{{"80 318 18\n", "80 318 18\n1e30 200 14\n"}, {"L BACK 2 200 20", "L BACK 2 200 20 1"}},
       "the calculated profile of phase 1 in source 1 is not finite at its point 52, x = 1E+30, "
       "outside the range on its L RTYP card - check that the observation file has the layout "
       "that L OTYP gives, and its abscissae",
       "scales"},
      // 3E38 (1 + 2u - 1) passes the largest float first at 2 theta = 59, the 30th point.
      {{{"L BACK 2 200 20", "L BACK 2 3E38 3E38"}},
       "the calculated profile of phase 1 in source 1 is not finite at its point 30, x = 59 - "
       "check its scales, temperature factors and background",
       "L OTYP"},
  };
  for (const auto& each : cases) {
    std::string input = readFile(kSeeds + "gaussian");
    for (const auto& [from, to] : each.changes) input = replaced(input, from, to);
    SCOPED_TRACE(each.changes.back().second);
    const Verdict verdict = judged(unpacked(input));
    EXPECT_EQ(verdict.fault, "");
    EXPECT_EQ(verdict.status, 1);
    EXPECT_THAT(verdict.screen, HasSubstr(each.message));
    EXPECT_THAT(verdict.screen, Not(HasSubstr(each.notSaid)));
  }
}

}  // namespace
}  // namespace talvex
