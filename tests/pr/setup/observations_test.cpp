#include "pr/setup/observations.h"

#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>

#include "pr/setup/number_fields.h"
#include "support/scratch_folder.h"
#include "support/scripted_console.h"
#include "support/stop_message.h"
#include "support/unformatted_record.h"

namespace talvex {
namespace {

using testing::HasSubstr;

class Observations : public testing::Test {
 protected:
  Observations() { setRange(SourceType::kNeutron, 10, 20, 0.05F); }

  void setRange(SourceType type, Real minimum, Real maximum, Real step) {
    source.instrument.type = type;
    source.instrument.minimum = minimum;
    source.instrument.maximum = maximum;
    source.instrument.step = step;
  }
  /// Reads `contents` as the file of the second source.
  void read(int layout, const std::string& contents) {
    writeFile("a.dat", contents);
    console.keyboard.str("a\n");
    source.observationLayout = layout;
    INOBPD(source, 1, false, files, console.listing);
  }
  void generate() { INOBPD(source, 0, true, files, console.listing); }

  ScratchFolder folder;
  ScriptedConsole console;
  FileTable files{console.listing};
  Source source;
};

std::string binaryPoint(float x, float y, float esd) {
  return unformattedRecord(bytesOf(std::array{x, y, esd}) + bytesOf(0));
}

TEST_F(Observations, EveryLayoutGivesItsPoints) {
  const struct {
    int layout;
    std::string contents;
    std::vector<std::array<Real, 3>> points;
  } cases[] = {
      {1,
       "2theta counts\n10.0 225\n\n1.050000000000000000e+01,\t-4 , 2 9 9\r\n+11 16 # remark",
       {{10, 225, 15}, {10.5, -4, 2}, {11, 16, 4}}},
      {2, binaryPoint(1, 2, 3) + binaryPoint(4, 5, 6), {{1, 2, 3}, {4, 5, 6}}},
      {3,
       "title\n1\n2\n3\n 4   100 0    4910123210        \n",
       {{10, 100, 5}, {10.05F, 49, 7}, {10.1F, 123210, 111}}},
      {4,
       "      16              25\n\n      36    \n",
       {{10, 16, 4}, {10.05F, 0, 0}, {10.1F, 25, 5}, {10.15F, 36, 6}}},
      {5,
       "title\nmore\nBANK 1 3 1 CONST 2000 2.5 0 0\n 1  6.25       9       0       0       0\n",
       {{20, 6.25, 2.5}, {20.025F, 9, 3}, {20.05F, 0, 0}}},
      {6, "#S 1\n1 1\n#S 2 scan\n#L x y\n5 4\n\n6 9 1\n#S 3\n7 7\n", {{5, 4, 2}, {6, 9, 1}}},
  };
  for (const auto& each : cases) {
    read(each.layout, each.contents);
    std::vector<std::array<Real, 3>> points;
    for (const ObservationRecord& p : source.points) points.push_back({p.x, p.observed, p.sigma});
    EXPECT_EQ(points, each.points) << "layout " << each.layout;
  }
  EXPECT_THAT(console.shown(), HasSubstr(" Give name of Next obs file  "));
}

TEST_F(Observations, FaultsStopTheRunAndSayWhere) {
  const struct {
    int layout;
    std::string contents;
    std::string message;
  } cases[] = {
      {1, "1 1\n2 -5\n", "a.dat, line 2: a negative count"},
      {1, "2 1\n1 1\n", "a.dat, line 2: the abscissa is below"},
      {1, "1 nan 1\n", "line 1: a number is not finite"},
      {1, "1 1 1e999\n", "line 1: a number is not finite"},
      {1, "1\n", "line 1: cannot read the observed value"},
      {1, "1 1 ****\n", "line 1: cannot read the esd"},
      {1, "1 1 1e-30\n", "impossible weight"},
      {2, unformattedRecord("short"), "the record is too short"},
      {2, binaryPoint(1, INFINITY, 1), "not finite"},
      {4, "7.00 416 42\n", "line 1: cannot read a count"},
      {5, "title\n 1   100\n", "no BANK line"},
      {5, "title\nBANK 1 1 1 CONST 1000 0\n", "line 2: the step"},
      {6, "#S 1\n1 1\n", " No line with #S  2 found in data file"},
      {6, "#S 2\nx y\n", "line 2: cannot read the abscissa"},
      {0, "1 1\n", "Failed to find any datapoints in that file"},
  };
  for (const auto& each : cases) {
    EXPECT_THAT(stopMessage([&] { read(each.layout, each.contents); }), HasSubstr(each.message));
  }
}

TEST_F(Observations, PointsAreWeightedAndExcluded) {
  source.excludedLimits = {2, 3};
  read(1, "1 100 2\n2 16\n3 1\n4 1\n");
  EXPECT_EQ(source.points[0].weight, 0.25);
  EXPECT_EQ(source.points[1].weight, 0.0625);
  for (const ObservationRecord& p : source.points) EXPECT_EQ(p.excluded, p.x == 2 || p.x == 3);
}

TEST_F(Observations, CalculatedPointsCoverTheRangeToItsEnd) {
  const struct {
    SourceType type;
    Real minimum, maximum, step;
    int count;
    Real last;
  } cases[] = {{SourceType::kNeutron, 10, 10.2F, 0.05F, 5, 10.2F},
               {SourceType::kNeutron, 10, 155.9F, 0.05F, 2919, 155.9F},
               {SourceType::kLabXray, 100, 100.29F, 0.1F, 3, 100.2F},
               {SourceType::kTimeOfFlight, 1000, 1003, 0.001F, 3, 1002.001F},
               {SourceType::kTimeOfFlight, 1000, 1210, 0.1F, 3, 1210}};
  for (const auto& each : cases) {
    setRange(each.type, each.minimum, each.maximum, each.step);
    generate();
    ASSERT_EQ(countOf(source.points), each.count);
    EXPECT_EQ(source.points.front().x, each.minimum);
    EXPECT_EQ(source.points.back().x, each.last);
    EXPECT_EQ(source.points.back().sigma, 1);
  }
}

TEST_F(Observations, ARangeWithoutEndIsRefused) {
  const std::pair<Real, const char*> cases[] = {
      {1e-30F, "apparently zero"}, {1e-9F, "more than 1000000 points"}, {-1, "must be positive"}};
  for (const auto& [step, message] : cases) {
    setRange(SourceType::kNeutron, 10, 20, step);
    EXPECT_THAT(stopMessage([&] { generate(); }), HasSubstr(message));
  }
}

// Plain decimals are read without the library; they must come out bit for bit as it reads them.
TEST(NumberFields, PlainDecimalsAreReadAsTheLibraryReadsThem) {
  std::mt19937_64 random(7);
  std::vector<std::string> fields = {"0",
                                     "-0",
                                     "0.0",
                                     "-0.000",
                                     "007.50",
                                     "+12.5",
                                     "1.",
                                     ".5",
                                     "-",
                                     "1.2.3",
                                     "1e3",
                                     "1.5E-2",
                                     "12,5",
                                     "9",
                                     "999999999999999",
                                     "0.100000000000001",
                                     "1234567890123456",
                                     "-98765.4321"};
  for (int i = 0; i < 20000; ++i) {
    std::string digits = std::to_string(random() % 1000000000000000ULL);
    const std::size_t point = random() % (digits.size() + 1);
    if (point < digits.size()) digits.insert(point == 0 ? 1 : point, ".");
    fields.push_back((random() % 2 != 0 ? "-" : "") + digits);
  }
  for (const std::string& field : fields) {
    std::string_view unsigned_ = field;
    if (unsigned_.starts_with('+')) unsigned_.remove_prefix(1);
    double expected = 0;
    const auto [stop, error] =
        std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), expected);
    if (stop != unsigned_.data() + unsigned_.size() || error != std::errc()) continue;
    const std::optional<double> read = numberIn(field);
    ASSERT_TRUE(read) << field;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(expected)) << field;
  }
}

}  // namespace
}  // namespace talvex
