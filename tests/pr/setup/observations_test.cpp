/*
 * Checks how INOBPD fills the points of a source, either from a file in one of six layouts or by
 * stepping through the range of the instrument. A test writes the contents to a.dat, queues the
 * file's name as a keyboard answer and calls INOBPD, then compares the points, the warnings on the
 * listing and the screen, or the text with which the run stops. The calls within a test share the
 * fixture's source, so a setting made for one case holds until it is set again. The last test
 * stands apart and compares numberIn with std::from_chars bit for bit.
 */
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
using testing::Not;

class Observations : public testing::Test {
 protected:
  Observations() { setRange(SourceType::kNeutron, 10, 20, 0.05F); }

  // For angles the step is added, so 0.05 takes 10 to 10.05. For time of flight it is a fraction
  // of the abscissa, so 0.001 takes 1000 to 1001 and then to 1002.001. A maximum of 0 leaves the
  // range open upwards when points are read, but is refused when they are calculated.
  void setRange(SourceType type, Real minimum, Real maximum, Real step) {
    source.instrument.type = type;
    source.instrument.minimum = minimum;
    source.instrument.maximum = maximum;
    source.instrument.step = step;
  }
  /// Reads `contents` as the file of the second source.
  void read(int layout, const std::string& contents) {
    writeFile("a.dat", contents);
    // The answer leaves out the extension; the reader looks for a.dat.
    console.keyboard.str("a\n");
    source.observationLayout = layout;
    // Index 1 is source 2 in the messages, and in a file of layout 6 it selects the scan headed #S
    // 2.
    INOBPD(source, 1, false, files, console.listing);
  }
  // Needs no keyboard answer, as the points come from the range alone. Index 0 appears as source 1
  // in the messages.
  void generate() { INOBPD(source, 0, true, files, console.listing); }

  ScratchFolder folder;
  // Must stay above files, whose initialiser takes console.listing: members are built in the order
  // of their declaration.
  ScriptedConsole console;
  FileTable files{console.listing};
  Source source;
};

std::string binaryPoint(float x, float y, float esd) {
  // The body is three floats and a zero int, 16 bytes with the usual four-byte types.
  return unformattedRecord(bytesOf(std::array{x, y, esd}) + bytesOf(0));
}

// Where the file gives no esd, sigma is the root of the count over its number of counters. A field
// of layout 3 has two columns for the counters and six for the mean count: 4 and 100 give sqrt(100
// / 4) = 5, 10 and 123210 give sqrt(12321) = 111, and a 0 for the counters is taken as 1, so that
// 49 gives 7.
TEST_F(Observations, EveryLayoutGivesItsPoints) {
  // A blank field between two counts of layout 4 is a point of count 0 and still moves the
  // abscissa on, while blank lines and trailing blanks add no point; that puts 36 at 10.15. Layout
  // 5 takes start and step from the BANK line in hundredths of a degree, 2000 and 2.5 giving 20
  // and 0.025, and drops the zeros after the three points stated there.
  const struct {
    int layout;
    std::string contents;
    std::vector<std::array<Real, 3>> points;
  } cases[] = {
      {1,
       "2theta counts\n10.0 225\n\n1.050000000000000000e+01,\t-4 , 2 9 9\r\n+11 16 # remark",
       {{10, 225, 15}, {10.5, -4, 2}, {11, 16, 4}}},
      // Lines of signs and points alone, or not followed by a number, are passed over.
      {1, "- - -\n-\n.\n+ x\n10 4\n", {{10, 4, 2}}},
      // A sum file's title may start with the word BANK, unless it reads as a GSAS BANK line.
      {3, "BANK 2, 90 degrees\n1\n2\n3\n 1   100\n", {{10, 100, 10}}},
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
      {5, "t\nBANK 1 2 1 CONS 1000 5 0 0 STD\n 1    16 4    36\n", {{10, 16, 4}, {10.05F, 36, 3}}},
      {6, "#S 1\n1 1\n#S 2 scan\n#L x y\n5 4\n\n6 9 1\n#S 3\n7 7\n", {{5, 4, 2}, {6, 9, 1}}},
  };
  // Each read goes into the same source, so the comparison also shows that INOBPD replaces the
  // points of the case before and does not add to them.
  for (const auto& each : cases) {
    read(each.layout, each.contents);
    std::vector<std::array<Real, 3>> points;
    for (const ObservationRecord& p : source.points) points.push_back({p.x, p.observed, p.sigma});
    EXPECT_EQ(points, each.points) << "layout " << each.layout;
  }
  EXPECT_THAT(console.shown(), HasSubstr(" Give name of Next obs file  "));
}

// Line numbers count from the top of the file, heading included. Layout 2 has no lines, so its
// messages count records.
TEST_F(Observations, FaultsStopTheRunAndSayWhere) {
  const std::string tenCounts =
      "     179     147     165     172     150     165     150     158     134     146\n";
  // An esd of 1e-30 would need a weight of 1e60, past the largest float of about 3.4e38. In layout
  // 4 the first eight columns decide: "7.00 416" is no number at all, whereas "12001.51" is one
  // but not whole, hence the two messages. Where the abscissa falls, the message also names an
  // earlier line that suggests another layout: after x = 10 the BANK line is passed over, and the
  // record below it starts with 1.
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
      {1, "1 1\n- 5 2\n", "line 2: cannot read the abscissa -"},
      {1, "1 1\n. 5\n", "line 2: cannot read the abscissa ."},
      {1, "+ 1\n", "line 1: cannot read the abscissa +"},
      {1, "1 1 ****\n", "line 1: cannot read the esd"},
      {1, "1 1 1e-30\n", "impossible weight"},
      {2, unformattedRecord("short"), "a.dat, record 1: the record is too short"},
      {2, binaryPoint(1, INFINITY, 1), "record 1: a number is not finite"},
      {2, binaryPoint(2, 1, 1) + binaryPoint(1, 1, 1), "record 2: the abscissa is below"},
      {4, "7.00 416 42\n", "line 1: cannot read a count"},
      {5, "title\n 1   100\n", "no BANK line"},
      {5, "title\nBANK 1 1 1 CONST 1000 0\n", "line 2: the step"},
      // Other kinds of bank hold other things than ten counts to a record.
      {5, "t\nBANK 1 2 1 CONST 1000 5 0 0 ESD\n   100.0    10.0   121.0    11.0\n",
       "line 2: the BANK line gives data of type ESD; this layout reads only STD"},
      {5, "t\nBANK 1 2 1 CONST 1000 5 0 0 ALT\n", "gives data of type ALT"},
      {5, "t\nBANK 1 2 2 CONS 1000 5 0 0 FXY\n", "gives data of type FXY"},
      {5, "t\nBANK 1 2 2 CONS 1000 5 0 0 FXYE\n", "gives data of type FXYE"},
      {5, "t\nBANK 1 2 1 RALF 1000 5 0 0 ALT\n", "line 2: the BANK line gives binning RALF"},
      {5, "t\nBANK 1 2 1 SLOG 1000 5 0.001 0\n",
       "gives binning SLOG; this layout reads only CONST"},
      {1, "60.000 200 14\n60.05 200 -14\n", "a.dat, line 2: a negative esd"},
      {2, binaryPoint(1, 1, -1), "a.dat, record 1: a negative esd"},
      // A file of another layout read as lines of x, y and the esd.
      {1, "10.0 0.05 155.9 CPD RRRR\nBANK 1 20 2 CONST 1000 5 0 0\n 1   220 1   214\n",
       "a.dat, line 3: the abscissa is below the one before it; line 2 is the BANK line of a GSAS "
       "file (layout 5), so check the L OTYP card, which gives layout 1"},
      {6, "#S 2\n  179  147  165  172  150  165  150  158  134  146\n  140  141  150\n",
       "line 3: the abscissa is below the one before it; line 2 holds 10 numbers, as a record of "
       "counts does (layouts 3 to 5), so check the L OTYP card, which gives layout 6"},
      {4, "12001.51 44.4303 0.4899\n",
       "line 1: a count of 12001.51 is not a whole number, as the counts of layout 4 are; check "
       "the L OTYP card"},
      {3, "t\n\n\n\n 1  10.5\n", "line 5: a count of 10.5 is not a whole number, as the counts"},
      // A GSAS file and a file of plain counts, whose first points a sum file would pass over.
      {3, "title\nBANK 1 20 2 CONST 1000 5 0 0\n 1   220 1   214\n 1   230 1   224\n 1   1\n",
       "a.dat, line 2: a BANK line, as a GSAS file (layout 5) has, stands in the heading of a sum "
       "file; check the L OTYP card, which gives layout 3"},
      {3, std::string(4, '\n') + " 1   220 1   214\nBANK 1 20 2 CONST 1000 5 0 0\n",
       "a.dat, line 6: a BANK line, as a GSAS file (layout 5) has, among the counts; check the L "
       "OTYP card, which gives layout 3"},
      {3, tenCounts + tenCounts + tenCounts + tenCounts + tenCounts,
       "a.dat, line 1: ten counts, as a file of plain counts (layout 4) holds, stand where a sum "
       "file has its title; check the L OTYP card, which gives layout 3"},
      {6, "#S 1\n1 1\n", " No line with #S  2 found in data file"},
      {6, "#S 2\nx y\n", "line 2: cannot read the abscissa"},
      {0, "1 1\n", "Failed to find any datapoints in that file"},
  };
  for (const auto& each : cases) {
    EXPECT_THAT(stopMessage([&] { read(each.layout, each.contents); }), HasSubstr(each.message));
  }
}

/// A GSAS bank of `counts` at a constant step, ten to a record, each the mean over `counters`.
std::string gsasBank(const std::string& start, const std::string& step,
                     const std::vector<int>& counts, int counters, int stated = 0) {
  // A nonzero stated count goes on the BANK line in place of the true one, so that a test can make
  // the line disagree with the records below it.
  const int points = stated == 0 ? countOf(counts) : stated;
  // The number of records is rounded up: 13 points give (13 + 9) / 10 = 2.
  std::string file = "title\nBANK 1 " + std::to_string(points) + " " +
                     std::to_string((points + 9) / 10) + " CONST " + start + " " + step +
                     " 0 0 STD\n";
  for (int i = 0; i < countOf(counts); ++i) {
    // Two columns and six, plus the terminating null. A count above 999999 would not fit and would
    // lose its last digits.
    char field[9];
    std::snprintf(field, sizeof field, "%2d%6d", counters, counts[i]);
    file += field;
    if (i % 10 == 9 || i + 1 == countOf(counts)) file += '\n';
  }
  return file;
}

// Counts lie between 100 and 999: 100, 137, 174 and so on. None is 0, which would give a zero esd,
// and neighbours always differ, so a point that is skipped or taken twice shows up.
std::vector<int> someCounts(int count) {
  std::vector<int> counts;
  for (int i = 0; i < count; ++i) counts.push_back(100 + (i * 37) % 900);
  return counts;
}

// A file of counts whose lines all start with one number of counters reads as lines of x and y.
TEST_F(Observations, AFileThatLooksOfAnotherLayoutIsWarnedOf) {
  // Reading stops only where an abscissa falls. Here the lines start with 1 and 1, or with 1 and
  // 2, so the run goes on and the warning is the only sign. The longest line of the third case
  // holds nine numbers, one fewer than a record of counts, and must not be reported.
  const struct {
    int layout;
    std::string contents;
    const char* warning;  // or none
  } cases[] = {
      {1, "title\nBANK 1 20 2 CONST 1000 5 0 0\n 1   220 1   214\n 1   230 1   224\n",
       " WARNING ** file a.dat: line 2 is the BANK line of a GSAS file (layout 5), so check the L "
       "OTYP card, which gives layout 1"},
      {6, "#S 2\n 1 1 1 1 1 1 1 1 1 1\n 2 1\n",
       "file a.dat: line 2 holds 10 numbers, as a record of counts does (layouts 3 to 5), so "
       "check the L OTYP card, which gives layout 6"},
      {1, "x y esd scale code\n1 2 3 4 5\n2 2 3 4 5 6 7 8 9\n", nullptr},
  };
  for (const auto& each : cases) {
    // A console for each case keeps the text of an earlier case from satisfying HasSubstr or
    // upsetting Not.
    ScriptedConsole fresh;
    FileTable table(fresh.listing);
    writeFile("a.dat", each.contents);
    fresh.keyboard.str("a\n");
    source.observationLayout = each.layout;
    INOBPD(source, 1, false, table, fresh.listing);
    for (const std::string& screen : {fresh.listed(), fresh.shown()}) {
      if (each.warning) {
        EXPECT_THAT(screen, HasSubstr(each.warning));
      } else {
        EXPECT_THAT(screen, Not(HasSubstr("L OTYP")));
      }
    }
  }
}

TEST_F(Observations, AGsasBankReadsAsTheLinesOfItsPointsInTheUnitOfTheAxis) {
  // The BANK line is in microseconds for time of flight and in hundredths of a degree for the
  // angles, so 1500.5 and 2.5 become 15.005 and 0.025.
  const struct {
    SourceType type;
    const char *start, *step;
    double first, increment;  // the abscissae in microseconds or degrees
  } cases[] = {{SourceType::kTimeOfFlight, "4000.0", "5.0", 4000, 5},
               {SourceType::kNeutron, "1000", "5", 10, 0.05},
               {SourceType::kLabXray, "1500.5", "2.5", 15.005, 0.025}};
  const std::vector<int> counts = someCounts(1810);
  for (const auto& each : cases) {
    // Neither the minimum nor the step agrees with the bank, so abscissae worked out from this
    // range and not from the BANK line would fail the comparison.
    setRange(each.type, 1000, 0, 0.0004F);
    // The same points as lines of x, y and esd. The bank below is written with 2 counters, so the
    // matching esd is sqrt(count / 2).
    std::string lines;
    for (int i = 0; i < countOf(counts); ++i) {
      lines += std::to_string(each.first + i * each.increment) + " " + std::to_string(counts[i]) +
               " " + std::to_string(std::sqrt(counts[i] / 2.0)) + "\n";
    }
    read(1, lines);
    // This has to be a copy, as the next read overwrites source.points.
    const std::vector<ObservationRecord> expected = source.points;
    read(5, gsasBank(each.start, each.step, counts, 2));
    ASSERT_EQ(countOf(source.points), countOf(expected));
    for (int i = 0; i < countOf(expected); ++i) {
      EXPECT_FLOAT_EQ(source.points[i].x, expected[i].x) << i;
      EXPECT_FLOAT_EQ(source.points[i].sigma, expected[i].sigma) << i;
      EXPECT_EQ(source.points[i].observed, expected[i].observed) << i;
    }
    // The range of the reflections stays that of L RTYP.
    EXPECT_EQ(source.instrument.minimum, 1000);
    EXPECT_EQ(source.instrument.step, 0.0004F);
  }
}

TEST_F(Observations, PointsOfAGsasBankBelowTheRangeAreWarnedOf) {
  setRange(SourceType::kNeutron, 20, 30, 0.05F);
  // Points 0 to 199 lie below 20 degrees. Point 200 stands at 10 + 200 x 0.05 = 20, which belongs
  // to the range, so the count is 200 and not 201.
  read(5, gsasBank("1000", "5", someCounts(401), 1));  // 10 to 30 degrees
  EXPECT_THAT(console.shown(), HasSubstr("source  2 has     200 points outside the range"));
}

TEST_F(Observations, AGsasFileGivesTheNumberOfPointsOnItsBankLine) {
  const std::string bank = gsasBank("1000", "5", someCounts(13), 1);
  const std::string lastRecord = bank.substr(bank.rfind('\n', bank.size() - 2) + 1);
  // Surplus records are left out with a warning and zeros that pad the last record are dropped
  // silently, but too few points stop the run. For the smallest steps, floats lie about 9.5e-7
  // apart just below 16 degrees and 1.9e-6 just above. A million points from 15 degrees at 1.5e-6
  // end at 16.5, so a check of the first step alone would let that bank through.
  const struct {
    std::string contents;
    int points;  // or 0 for a run that stops
    std::string message;
  } cases[] = {
      {bank, 13, ""},
      {bank + lastRecord, 13,
       " WARNING ** file a.dat holds 1 record after the 13 points that its BANK line gives, from "
       "line 5: it is left out"},
      {bank + "\n" + lastRecord + lastRecord, 13, "holds 2 records after the 13 points"},
      // The last record padded with zeros.
      {bank.substr(0, bank.size() - 1) +
           "       0       0       0       0       0       0       0\n",
       13, ""},
      {bank + "BANK 2" + bank.substr(bank.find("BANK 1") + 6), 13,
       " WARNING ** file a.dat starts a second bank at line 5, which is not read: only the first "
       "bank of a file is"},
      {gsasBank("1000", "5", someCounts(13), 1, 25), 0,
       "file a.dat ends after 13 of the 25 points that its BANK line gives"},
      {gsasBank("1000", "5", someCounts(13), 1, 25) + "BANK 2\n", 0,
       "a.dat, line 5: a second bank starts after 13 of the 25 points that its BANK line gives"},
      {"t\nBANK 1 many 2 CONST 1000 5 0 0\n", 0, "line 2: cannot read the number of points"},
      {"t\nBANK 1 0 0 CONST 1000 5 0 0\n", 0, "line 2: the BANK line gives 0 points"},
      {"t\nBANK 1 2147483647 292 CONST 1000 5 0 0\n 1   220\n", 0,
       "line 2: the BANK line gives 2147483647 points, more than the 1000000 that a source may "
       "hold"},
      {"t\nBANK 1 20 2\n", 0,
       "line 2: the BANK line lacks the binning, the start and the step; after the word BANK come "
       "the bank number, the number of points, the number of records, the binning (CONST), the "
       "start and the step"},
      {"t\nBANK\n", 0,
       "lacks the bank number, the number of points, the number of records, the binning, the "
       "start and the step;"},
      {"t\nBANK 1 20 2 CONST 1000\n", 0, "line 2: the BANK line lacks the step;"},
      {"t\nBANK 1 20 2 CONST 1000 -5 0 0\n", 0, "line 2: the step of the bank must be positive"},
      {"t\nBANK 1 20 2 CONST 1000 1e-30 0 0\n", 0,
       "line 2: the step 1e-30 on the BANK line is too small for one point to stand apart from "
       "the next"},
      // Abscissae are Reals: 22.5 degrees and 1e-12 degrees more are one number, though not as
      // doubles. The spacing of Reals doubles at 16 degrees, so a step of 1.5e-6 degrees parts
      // the points at the start of this bank but not at its end; 2e-6 degrees parts them all.
      {"t\nBANK 1 20 2 CONST 2250 1e-10 0 0\n", 0, "the step 1e-10 on the BANK line is too small"},
      {"t\nBANK 1 1000000 100000 CONST 1500 0.00015 0 0\n", 0,
       "the step 0.00015 on the BANK line is too small"},
      {"t\nBANK 1 1000000 100000 CONST 1500 0.0002 0 0\n 1   220\n", 0,
       "ends after 1 of the 1000000 points"},
      {"t\nBANK 1 1000001 100001 CONST 1500 5 0 0\n 1   220\n", 0,
       "gives 1000001 points, more than the 1000000"},
  };
  for (const auto& each : cases) {
    ScriptedConsole fresh;
    FileTable table(fresh.listing);
    writeFile("a.dat", each.contents);
    fresh.keyboard.str("a\n");
    source.observationLayout = 5;
    // The text is "did not stop" when INOBPD returns normally, which the check after the stopping
    // cases relies on.
    const std::string stopped =
        stopMessage([&] { INOBPD(source, 1, false, table, fresh.listing); });
    if (each.points == 0) {
      EXPECT_THAT(stopped, HasSubstr(each.message));
      continue;
    }
    EXPECT_EQ(stopped, "did not stop");
    ASSERT_EQ(countOf(source.points), each.points) << each.message;
    // The thirteenth point lies at 10 + 12 x 0.05 = 10.6 with a count of 100 + 12 x 37 = 544, so
    // neither a surplus record nor a padding zero can have become the last point.
    EXPECT_EQ(source.points.back().x, 10.6F);
    EXPECT_EQ(source.points.back().observed, someCounts(13).back());
    for (const std::string& screen : {fresh.listed(), fresh.shown()}) {
      if (each.message.empty()) {
        EXPECT_THAT(screen, Not(HasSubstr("WARNING")));
      } else {
        EXPECT_THAT(screen, HasSubstr(each.message));
      }
    }
  }
}

TEST_F(Observations, CountsOfTimeOfFlightStepAsTheCalculatedPatternOfTheirCard) {
  setRange(SourceType::kTimeOfFlight, 4000, 6000, 0.0008F);
  generate();
  const std::vector<ObservationRecord> calculated = source.points;
  ASSERT_EQ(countOf(calculated), 508);  // 4000 x 1.0008^507 = 5999.8
  std::string plain;
  // The title and three empty lines are the four heading lines that come before the counts in
  // layout 3.
  std::string sums = "title\n\n\n\n";
  for (int i = 0; i < countOf(calculated); ++i) {
    plain += "      25" + std::string(i % 10 == 9 ? "\n" : "");
    sums += " 1    25" + std::string(i % 10 == 9 ? "\n" : "");
  }
  // Neither layout holds abscissae, so they have to come from the range of the source, each 1.0008
  // times the one before. Only the number of points comes from the file.
  for (const auto& [layout, contents] : {std::pair{4, plain}, std::pair{3, sums}}) {
    read(layout, contents);
    ASSERT_EQ(countOf(source.points), countOf(calculated));
    for (int i = 0; i < countOf(calculated); ++i) {
      EXPECT_FLOAT_EQ(source.points[i].x, 4000 * std::pow(1.0008, i)) << i;
      // Stricter than the tolerance above: the axis of a file and that of a calculated pattern
      // must round to the same float at each point.
      EXPECT_EQ(source.points[i].x, calculated[i].x) << i;
    }
  }
}

TEST_F(Observations, WeightsAsReadNeedAFileThatGivesThem) {
  // The third column is now the weight itself. An entry of 0.5 stays 0.5, where an esd of 0.5
  // would give 1 / 0.25 = 4.
  source.weighting = WeightingScheme::kAsRead;
  read(1, "10 100 0.5\n10.05 400 0.25\n");
  EXPECT_EQ(source.points[0].weight, 0.5);
  EXPECT_EQ(source.points[1].weight, 0.25);
  // Layouts 3 to 5 have no place for a weight and are refused outright. Layouts 1 and 6 are
  // refused at the line that lacks one, and a remark after # does not stand in for it.
  const struct {
    int layout;
    std::string contents;
    std::string message;
  } cases[] = {
      {1, "10 100 0.5\n10.05 400\n",
       "a.dat, line 2: L WGHT 2 takes each weight from the third column, which this line lacks: "
       "give the weights, or use L WGHT 3 for 1/esd squared with the esd from the count"},
      {6, "#S 2\n10 100 # no weight\n", "line 2: L WGHT 2 takes each weight"},
      {1, "10 100 -0.5\n", "line 1: a negative weight"},
      {3, "t\n\n\n\n 1   100\n",
       "source  2: L WGHT 2 takes the weights from the observation file, but layout 3 gives "
       "counts alone: use L WGHT 3, whose esds follow from the counts, or a file of layout 1 "
       "with the weights in its third column"},
      {4, "     100\n", "but layout 4 gives counts alone"},
      {5, gsasBank("1000", "5", {100}, 1), "but layout 5 gives counts alone"},
  };
  for (const auto& each : cases) {
    EXPECT_THAT(stopMessage([&] { read(each.layout, each.contents); }), HasSubstr(each.message));
  }
}

TEST_F(Observations, TheLimitOnPointsIsSaidPlainly) {
  std::string record;
  for (int i = 0; i < 10; ++i) record += "       1";
  std::string counts;
  // One record beyond the limit: 100001 records of ten make 1000010 points.
  for (int i = 0; i < kMaxPoints / 10 + 1; ++i) counts += record + "\n";
  EXPECT_THAT(stopMessage([&] { read(4, counts); }),
              HasSubstr("upper limit of 1000000 on number of observations"));
}

TEST_F(Observations, PointsAreWeightedAndExcluded) {
  // Limits come in pairs of low and high with both ends included, so the points at exactly 2 and 3
  // are excluded. They stay in the list and are only marked.
  source.excludedLimits = {2, 3};
  read(1, "1 100 2\n2 16\n3 1\n4 1\n");
  // The weight is 1/esd squared: the given esd of 2 makes 0.25, and the count of 16 without an esd
  // has sigma 4, which makes 1/16.
  EXPECT_EQ(source.points[0].weight, 0.25);
  EXPECT_EQ(source.points[1].weight, 0.0625);
  for (const ObservationRecord& p : source.points) EXPECT_EQ(p.excluded, p.x == 2 || p.x == 3);
}

TEST_F(Observations, NoWeightIsWarnedOfWhereThePointIsExcluded) {
  source.excludedLimits = {1.5, 2.5};
  // An esd of 0 has no finite 1/esd squared, so the weight falls back to 1. A 0 that is written
  // down is kept: at x = 3 the count of 1 does not supply an esd of 1 in its place.
  read(1, "1 0 0\n2 0 0\n3 1 0\n");
  for (const ObservationRecord& p : source.points) EXPECT_EQ(p.weight, 1);
  EXPECT_THAT(console.listed(), HasSubstr("zero weight found for point      1.000"));
  EXPECT_THAT(console.listed(), Not(HasSubstr("zero weight found for point      2.000")));
  EXPECT_THAT(console.listed(), HasSubstr("zero weight found for point      3.000"));
}

TEST_F(Observations, PointsOutsideTheRangeAreCountedOnBothScreens) {
  const std::string points = "5 1\n9.99 1\n10 1\n15 1\n20 1\n20.01 1\n30 1\n";
  // Both ends belong to the range, so with 10 to 20 the points 5, 9.99, 20.01 and 30 are outside.
  // Excluding 25 to 35 removes 30 from the count and leaves 3; excluding 0 to 9.995 removes 5 and
  // 9.99 and leaves 2. With a maximum of 0 nothing is too high, and only 5 and 9.99 count.
  const struct {
    Real maximum;
    std::vector<Real> excluded;
    const char* count;  // or none
  } cases[] = {{20, {}, "       4"},
               {20, {25, 35}, "       3"},
               {20, {0, 9.995F}, "       2"},
               {0, {}, "       2"},
               {0, {0, 9.995F}, nullptr},
               {30, {0, 9.995F}, nullptr},
               {20, {0, 9.995F, 20.005F, 40}, nullptr}};
  for (const auto& each : cases) {
    ScriptedConsole fresh;
    setRange(SourceType::kNeutron, 10, each.maximum, 0.05F);
    source.excludedLimits = each.excluded;
    FileTable table(fresh.listing);
    writeFile("a.dat", points);
    fresh.keyboard.str("a\n");
    source.observationLayout = 1;
    INOBPD(source, 1, false, table, fresh.listing);
    const std::string warning =
        " WARNING ** source  2 has" + std::string(each.count ? each.count : "") +
        " points outside the range on its L RTYP card, where no reflection is made: exclude them "
        "with L EXCL, or widen the range";
    for (const std::string& screen : {fresh.listed(), fresh.shown()}) {
      if (each.count) {
        EXPECT_THAT(screen, HasSubstr(warning)) << each.maximum;
      } else {
        EXPECT_THAT(screen, Not(HasSubstr("outside the range"))) << each.maximum;
      }
    }
  }
}

TEST_F(Observations, CalculatedPointsCoverTheRangeToItsEnd) {
  // The maximum is itself a point when a step lands on it, despite rounding: 145.9 / 0.05 = 2918
  // steps make 2919 points. Otherwise the last point stays below it: 100.3 would pass 100.29, so
  // 100.2 is the last. For time of flight 1000, 1100 and 1210 end on the maximum, while 1003.003
  // would pass 1003.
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

TEST_F(Observations, ARangeWithoutEndOrPointIsRefused) {
  // A step of 1e-9 over 10 degrees would make 1e10 points. A maximum of 0, which means no upper
  // end for points that are read, is refused here because stepping needs an end.
  const struct {
    SourceType type;
    Real maximum, step;
    const char* message;
  } cases[] = {
      {SourceType::kNeutron, 20, 1e-30F, "apparently zero"},
      {SourceType::kNeutron, 20, 1e-9F, "more than 1000000 points"},
      {SourceType::kNeutron, 20, -1, "must be positive"},
      {SourceType::kNeutron, 0, 0.05F,
       "the range on the L RTYP card of source  1 holds no point to calculate: its maximum 0 lies "
       "below its minimum 10"},
      {SourceType::kTimeOfFlight, 9.5F, 0.001F, "its maximum 9.5 lies below its minimum 10"},
  };
  for (const auto& each : cases) {
    setRange(each.type, 10, each.maximum, each.step);
    const std::string message = stopMessage([&] { generate(); });
    EXPECT_THAT(message, HasSubstr(each.message));
    // No observation file is read, so advice to check its layout card would mislead.
    EXPECT_THAT(message, Not(HasSubstr("OTYP")));
  }
}

// Plain decimals are read without the library; they must come out bit for bit as it reads them.
TEST(NumberFields, PlainDecimalsAreReadAsTheLibraryReadsThem) {
  // The fixed seed makes the same fields in each run, so a failure can be repeated.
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
    // At most fifteen digits, which as a whole number stay below 2^53 and so fit a double exactly.
    std::string digits = std::to_string(random() % 1000000000000000ULL);
    const std::size_t point = random() % (digits.size() + 1);
    // A point drawn at position 0 goes after the first digit, and one drawn at the end is left
    // out, which gives whole numbers too.
    if (point < digits.size()) digits.insert(point == 0 ? 1 : point, ".");
    fields.push_back((random() % 2 != 0 ? "-" : "") + digits);
  }
  for (const std::string& field : fields) {
    std::string_view unsigned_ = field;
    // std::from_chars does not accept a leading plus sign.
    if (unsigned_.starts_with('+')) unsigned_.remove_prefix(1);
    double expected = 0;
    const auto [stop, error] =
        std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), expected);
    // Fields that the library does not read to their end, such as "1.2.3" or "12,5", are passed
    // over; nothing is claimed here about what numberIn makes of them.
    if (stop != unsigned_.data() + unsigned_.size() || error != std::errc()) continue;
    const std::optional<double> read = numberIn(field);
    ASSERT_TRUE(read) << field;
    // Comparing bits tells -0 from 0, which == would take as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(expected)) << field;
  }
}

}  // namespace
}  // namespace talvex
