#include "pr/setup/observations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "lib/cards/lists.h"
#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "pr/setup/number_fields.h"

namespace talvex {
namespace {

/// The number on an L OTYP card. Any other hands the reading to QPRIN.
enum class Layout { kFreeFormat = 1, kUnformatted, kSumFile, kPlainCounts, kGsas, kSections };

constexpr int kFieldsPerRecord = 10;
constexpr int kFieldWidth = 8;

/// The decimal number that a stored value stands for. A step of 0.05 must be just that, or points
/// thousands of steps on would slip past the end of the range or of an excluded region.
double asGiven(Real stored) { return numberIn(field::free(stored)).value_or(stored); }

void requireStep(const Instrument& instrument, Listing& listing) {
  if (TESTOV(1, instrument.step)) {
    ERRMES(listing, Message::kNeed, Action::kStop, "Step length on L RTYP apparently zero");
  }
}

/// The abscissae of points that a file or a range gives only by their number i from 0.
struct Stepping {
  double first = 0;
  double step = 0;
  bool inRatio = false;  ///< x grows by the factor 1 + step, as time of flight does on L RTYP

  double at(int i) const { return inRatio ? first * std::pow(1 + step, i) : first + i * step; }
};

/// The stepping of L RTYP: equal steps, or for time of flight equal ratios dt/t.
Stepping steppingOfRange(const Instrument& instrument, Listing& listing) {
  requireStep(instrument, listing);
  const Stepping stepping{.first = asGiven(instrument.minimum),
                          .step = asGiven(instrument.step),
                          .inRatio = instrument.type == SourceType::kTimeOfFlight};
  if (stepping.step < 0) stopRun("the step on L RTYP must be positive");
  if (stepping.inRatio && stepping.first <= 0) {
    stopRun("the smallest time of flight on L RTYP must be positive");
  }
  return stepping;
}

/// The points of a calculate-only run, from the minimum to the last step within the maximum.
std::vector<ObservationRecord> pointsOfRange(const Instrument& instrument, Listing& listing) {
  const Stepping stepping = steppingOfRange(instrument, listing);
  const double first = stepping.first;
  const double last = asGiven(instrument.maximum);
  if (last < first) return {};

  constexpr double kRoundingAllowance = 1 + 1e-7;
  const double steps =
      kRoundingAllowance * (stepping.inRatio ? std::log(last / first) / std::log1p(stepping.step)
                                             : (last - first) / stepping.step);
  if (!(steps < kMaxPoints)) {
    stopRun("the range and step on L RTYP give more than " + std::to_string(kMaxPoints) +
            " points");
  }
  std::vector<ObservationRecord> points(static_cast<int>(steps) + 1, {.sigma = 1});
  for (int i = 0; i < countOf(points); ++i) points[i].x = static_cast<Real>(stepping.at(i));
  return points;
}

/// Layouts whose files give counts alone, from which the esds follow.
bool givesCountsAlone(int layout) {
  const auto chosen = static_cast<Layout>(layout);
  return chosen == Layout::kSumFile || chosen == Layout::kPlainCounts || chosen == Layout::kGsas;
}

/// Does the line start with the word BANK, as a bank of a GSAS file does?
bool startsBank(std::string_view line) { return takeField(line) == "BANK"; }

/// Does the line give a bank as a GSAS file does, its number, points and records after the word?
/// A title such as "BANK 2, 90 degrees" does not.
bool givesBank(std::string_view line) {
  if (takeField(line) != "BANK") return false;
  for (int i = 0; i < 3; ++i) {
    const std::optional<double> number = numberIn(takeField(line));
    if (!number || *number != std::floor(*number)) return false;
  }
  return true;
}

/// Reads the points of one source from its file, checking each.
class PointReader {
 public:
  PointReader(InputFile& file, const Source& source, Listing& listing)
      : file_(file), source_(source), listing_(listing) {}

  std::vector<ObservationRecord> read(Layout layout, int sourceNumber) && {
    layout_ = layout;
    switch (layout) {
      case Layout::kFreeFormat:
        while (const auto line = file_.line()) {
          if (!addIfPoint(*line)) noteSkippedLine(*line);
        }
        warnOfOtherLayout();
        break;
      case Layout::kUnformatted:
        readUnformatted();
        break;
      case Layout::kSumFile:
        readSumFile();
        break;
      case Layout::kPlainCounts:
        readCounts(0, steppingOfRange(source_.instrument, listing_), kToTheEnd);
        break;
      case Layout::kGsas:
        readGsas();
        break;
      case Layout::kSections:
        readSection(sourceNumber);
        warnOfOtherLayout();
        break;
      default:
        while (const auto point = QPRIN(file_)) add(point->x, point->observed, point->sigma);
    }
    return std::move(points_);
  }

 private:
  /// The width of the field in front of a count that says over how many counters it is the mean.
  static constexpr int kCountersWidth = 2;
  /// Lines of x, y and the esd that hold this many numbers are records of counts.
  static constexpr int kNumbersOfCountRecord = kFieldsPerRecord;
  /// A count of points that only the end of the file reaches.
  static constexpr int kToTheEnd = std::numeric_limits<int>::max();
  /// How far into a file of lines of x and y to look for signs of another layout.
  static constexpr int kLinesLookedAt = 10;

  /// Stops the run for a fault in the line, or the record of an unformatted file, read last.
  [[noreturn]] void stop(const std::string& fault) const {
    if (layout_ == Layout::kUnformatted) stopAtRecord(file_, fault);
    stopAtLine(file_, otherLayout_.empty() ? fault : fault + "; " + otherLayoutNamed());
  }

  std::string otherLayoutNamed() const {
    return otherLayout_ + ", so check the L OTYP card, which gives layout " +
           std::to_string(static_cast<int>(layout_));
  }

  /// A file of lines of x and y may be read to its end in another layout: one whose lines all
  /// start with the same number of counters, for one.
  void warnOfOtherLayout() {
    if (otherLayout_.empty()) return;
    ERRMES(listing_, Message::kWarning, Action::kPrint,
           "file " + file_.FILNOM() + ": " + otherLayoutNamed());
  }

  bool weightsAsRead() const { return source_.weighting == WeightingScheme::kAsRead; }

  void add(double x, double observed, double sigma) {
    if (!fitsReal(x) || !fitsReal(observed) || !fitsReal(sigma)) {
      stop("a number is not finite");
    }
    if (sigma < 0) stop(weightsAsRead() ? "a negative weight" : "a negative esd");
    if (!points_.empty() && static_cast<Real>(x) < points_.back().x) {
      stop("the abscissa is below the one before it");
    }
    ERRCHK::roomForAnother(listing_, countOf(points_), kMaxPoints, Action::kStop, "observations");
    points_.push_back(
        {static_cast<Real>(x), static_cast<Real>(observed), static_cast<Real>(sigma)});
  }

  /// A point whose esd follows from counting statistics.
  void addCount(double x, double count, double counters) {
    if (count < 0) stop("a negative count needs an esd");
    if (!(counters >= 0 && fitsReal(counters))) stop("impossible number of counters");
    add(x, count, std::sqrt(counters == 0 ? count : count / counters));
  }

  double requiredNumber(std::string_view field, const char* meaning) const {
    const std::optional<double> number = numberIn(field);
    if (!number) stop(std::string("cannot read ") + meaning);
    return *number;
  }

  /// A line that no file of x and y holds among its first lines: a BANK line, or ten counts.
  void noteOtherLayout(std::string_view line, bool point) {
    if (!otherLayout_.empty() || file_.position() > kLinesLookedAt) return;
    const std::string where = "line " + std::to_string(file_.position());
    if (!point && startsBank(line)) {
      otherLayout_ = where + " is the BANK line of a GSAS file (layout 5)";
      return;
    }
    int numbers = 0;
    for (std::string_view field = takeField(line); numberIn(field); field = takeField(line)) {
      ++numbers;
    }
    if (point && numbers >= kNumbersOfCountRecord) {
      otherLayout_ = where + " holds " + std::to_string(numbers) +
                     " numbers, as a record of counts does (layouts 3 to 5)";
    }
  }
  void noteSkippedLine(std::string_view line) { noteOtherLayout(line, false); }

  /// Takes a line of x, y and perhaps the esd. False if it does not start with a number.
  bool addIfPoint(std::string_view line) {
    const std::string_view whole = line;
    const std::string_view first = takeField(line);
    const std::optional<double> x = numberIn(first);
    if (!x) {
      // A sign or a point alone, with a number after it, is a point whose abscissa is lost.
      if (std::string_view rest = line;
          (first == "-" || first == "+" || first == ".") && numberIn(takeField(rest))) {
        stop("cannot read the abscissa " + std::string(first));
      }
      return false;
    }
    noteOtherLayout(whole, true);
    const double observed = requiredNumber(takeField(line), "the observed value");
    const std::string_view third = takeField(line);
    if (const std::optional<double> sigma = numberIn(third)) {
      add(*x, observed, *sigma);
    } else if (third.empty() || LETTER(third[0]) != 0 || third[0] == '#' || third[0] == '!') {
      // At most a remark follows.
      if (weightsAsRead()) {
        stop(
            "L WGHT 2 takes each weight from the third column, which this line lacks: give the "
            "weights, or use L WGHT 3 for 1/esd squared with the esd from the count");
      }
      addCount(*x, observed, 1);
    } else {
      stop("cannot read the esd");
    }
    return true;
  }

  void readSection(int sourceNumber) {
    std::optional<std::string> line;
    do {
      line = file_.line();
      if (!line) {
        throw RunStopped("  No line with #S  " + std::to_string(sourceNumber) +
                         " found in data file");
      }
    } while (!line->starts_with("#S") || CardReader(*line, 3).RDINTG().value != sourceNumber);

    while ((line = file_.line()) && !line->starts_with("#S")) {
      if (line->starts_with('#') || LENGT(*line) == 0) continue;
      if (!addIfPoint(*line)) stop("cannot read the abscissa");
    }
  }

  void readUnformatted() {
    constexpr std::size_t kRecordSize = 16;  // x, y, esd and a code that is not used
    while (const auto record = file_.record()) {
      if (record->size() < kRecordSize) stop("the record is too short");
      std::array<float, 3> values{};
      std::memcpy(values.data(), record->data(), sizeof values);
      add(values[0], values[1], values[2]);
    }
  }

  /// The number in a field of a record of counts; a blank field is 0. Only layout 5 may give a
  /// count with a fraction, and the number of counters is always whole.
  double countIn(std::string_view columns, bool counters) const {
    columns = withoutOuterBlanks(columns);
    if (columns.empty()) return 0;
    const double number = requiredNumber(columns, "a count; check the L OTYP card");
    if ((counters || layout_ != Layout::kGsas) && number != std::floor(number)) {
      stop("a count of " + std::string(columns) + " is not a whole number, as the " +
           (counters ? "numbers of counters" : "counts") + " of layout " +
           std::to_string(static_cast<int>(layout_)) + " are; check the L OTYP card");
    }
    return number;
  }

  /// Records of ten counts, each after `countersWidth` columns of its field, up to `limit` points
  /// or, in a GSAS file, the next BANK line.
  void readCounts(int countersWidth, const Stepping& stepping, int limit) {
    while (countOf(points_) < limit) {
      const auto line = file_.line();
      if (!line) return;
      if (layout_ == Layout::kGsas && startsBank(*line)) {
        nextBank_ = file_.position();
        return;
      }
      if (startsBank(*line)) {
        stop(
            "a BANK line, as a GSAS file (layout 5) has, among the counts; check the L OTYP "
            "card, which gives layout " +
            std::to_string(static_cast<int>(layout_)));
      }
      const std::string_view record(line->data(), LENG(*line, kFieldsPerRecord * kFieldWidth));
      // Blank fields at the end of a record only pad it.
      for (int column = 0; column + countersWidth < countOf(record) && countOf(points_) < limit;
           column += kFieldWidth) {
        const double count =
            countIn(record.substr(column + countersWidth, kFieldWidth - countersWidth), false);
        addCount(stepping.at(countOf(points_)), count,
                 countIn(record.substr(column, countersWidth), true));
      }
    }
  }

  std::string readTitle() { return file_.line().value_or("").substr(0, kCardWidth); }

  /// Is the line a whole record of counts, ten fields of whole numbers?
  static bool isRecordOfCounts(std::string_view line) {
    if (countOf(line) < kFieldsPerRecord * kFieldWidth) return false;
    for (int column = 0; column < kFieldsPerRecord * kFieldWidth; column += kFieldWidth) {
      const std::optional<double> count =
          numberIn(withoutOuterBlanks(line.substr(column, kFieldWidth)));
      if (!count || *count != std::floor(*count)) return false;
    }
    return true;
  }

  /// The heading of a sum file stands where a file of another layout has its first points.
  void refuseOtherLayoutInHeading(std::string_view line, bool title) const {
    const std::string check =
        "; check the L OTYP card, which gives layout " + std::to_string(static_cast<int>(layout_));
    if (givesBank(line)) {
      stop("a BANK line, as a GSAS file (layout 5) has, stands in the heading of a sum file" +
           check);
    }
    if (title && isRecordOfCounts(line)) {
      stop(
          "ten counts, as a file of plain counts (layout 4) holds, stand where a sum file has "
          "its title" +
          check);
    }
  }

  void readSumFile() {
    constexpr int kSkippedLines = 3;
    const std::string title = readTitle();
    refuseOtherLayoutInHeading(title, true);
    for (int i = 0; i < kSkippedLines; ++i) {
      if (const auto line = file_.line()) refuseOtherLayoutInHeading(*line, false);
    }
    MESS(listing_, 0, "Data file in Tolvanet sum file format:");
    MESS(listing_, 0, "Title reads: " + title);
    readCounts(kCountersWidth, steppingOfRange(source_.instrument, listing_), kToTheEnd);
  }

  /// The word after the coefficients of the binning on a BANK line, which says what the records
  /// hold; empty for counts alone.
  static std::string_view dataType(std::string_view rest) {
    for (std::string_view field = takeField(rest); !field.empty(); field = takeField(rest)) {
      if (!numberIn(field)) return field;
    }
    return {};
  }

  /// What a BANK line says of the points that follow it.
  struct Bank {
    Stepping stepping;
    int points = 0;
  };

  Bank readBankLine() {
    while (const auto line = file_.line()) {
      if (!startsBank(*line)) continue;
      std::string_view rest = *line;
      takeField(rest);
      std::array<std::string_view, 6> fields;  // bank, points, records, binning, start, step
      for (std::string_view& each : fields) each = takeField(rest);
      if (const auto given = std::ranges::find(fields, std::string_view()) - fields.begin();
          given < countOf(fields)) {
        static constexpr std::array<const char*, 6> kMeanings{"the bank number",
                                                              "the number of points",
                                                              "the number of records",
                                                              "the binning",
                                                              "the start",
                                                              "the step"};
        std::string missing;
        for (auto i = given; i < countOf(fields); ++i) {
          missing += std::string(i == given                 ? ""
                                 : i + 1 == countOf(fields) ? " and "
                                                            : ", ") +
                     kMeanings[i];
        }
        stop("the BANK line lacks " + missing +
             "; after the word BANK come the bank number, the number of points, the number of "
             "records, the binning (CONST), the start and the step");
      }
      // Only equal steps, given as counts alone, are read.
      if (!SAID(fields[3], "CONST") && !SAID(fields[3], "CONS")) {
        stop("the BANK line gives binning " + std::string(fields[3]) +
             "; this layout reads only CONST");
      }
      if (const std::string_view type = dataType(rest); !type.empty() && !SAID(type, "STD")) {
        stop("the BANK line gives data of type " + std::string(type) +
             "; this layout reads only STD");
      }
      const double points = requiredNumber(fields[1], "the number of points of the bank");
      if (!(points >= 1 && points == std::floor(points))) {
        stop("the BANK line gives " + std::string(fields[1]) + " points");
      }
      if (points > kMaxPoints) {
        stop("the BANK line gives " + std::string(fields[1]) + " points, more than the " +
             std::to_string(kMaxPoints) + " that a source may hold");
      }
      // Time of flight is in microseconds as it stands, 2 theta in hundredths of a degree.
      const double unitsOfAxis =
          source_.instrument.type == SourceType::kTimeOfFlight ? 1 : kHundredthsOfDegree;
      const double start = requiredNumber(fields[4], "the start of the bank") / unitsOfAxis;
      const double step = requiredNumber(fields[5], "the step of the bank") / unitsOfAxis;
      if (!fitsReal(start) || !fitsReal(step)) stop("a number is not finite");
      if (step <= 0) stop("the step of the bank must be positive");
      // The abscissae are held as Reals, whose spacing grows with their size: the step must part
      // two neighbours at the far end of the bank too, or points there would share their abscissae.
      const Real farthest = static_cast<Real>(
          std::max({1.0, std::abs(start), std::abs(start + (points - 1) * step)}));
      if (step < std::nextafter(farthest, std::numeric_limits<Real>::infinity()) - farthest) {
        stop("the step " + std::string(fields[5]) +
             " on the BANK line is too small for one point to stand apart from the next");
      }
      return {.stepping = {.first = start, .step = step}, .points = static_cast<int>(points)};
    }
    stopRun("file " + file_.FILNOM() + " has no BANK line; check the L OTYP card");
  }

  /// The first bank of the file, of as many points as its BANK line gives.
  void readGsas() {
    const std::string heading = "Data file in GSAS format, title reads: " + readTitle();
    MESS(listing_, 0, heading);
    MESS(listing_.terminal(), 0, heading);
    const Bank bank = readBankLine();
    readCounts(kCountersWidth, bank.stepping, bank.points);
    const std::string stated =
        " of the " + std::to_string(bank.points) + " points that its BANK line gives";
    if (countOf(points_) < bank.points) {
      if (nextBank_ != 0) {
        stop("a second bank starts after " + std::to_string(countOf(points_)) + stated);
      }
      stopRun("file " + file_.FILNOM() + " ends after " + std::to_string(countOf(points_)) +
              stated);
    }
    // Beyond the last point, the fields of its record only pad it.
    int records = 0;
    int firstRecord = 0;
    std::optional<std::string> line;
    while (nextBank_ == 0 && (line = file_.line())) {
      if (startsBank(*line)) {
        nextBank_ = file_.position();
      } else if (LENGT(*line) > 0 && records++ == 0) {
        firstRecord = file_.position();
      }
    }
    const std::string file = "file " + file_.FILNOM();
    if (records > 0) {
      ERRMES(listing_, Message::kWarning, Action::kPrint,
             file + " holds " + std::to_string(records) + (records == 1 ? " record" : " records") +
                 " after the " + std::to_string(bank.points) +
                 " points that its BANK line gives, from line " + std::to_string(firstRecord) +
                 (records == 1 ? ": it is left out" : ": they are left out"));
    }
    if (nextBank_ != 0) {
      ERRMES(listing_, Message::kWarning, Action::kPrint,
             file + " starts a second bank at line " + std::to_string(nextBank_) +
                 ", which is not read: only the first bank of a file is");
    }
  }

  static constexpr double kHundredthsOfDegree = 100;

  InputFile& file_;
  const Source& source_;
  Listing& listing_;
  std::vector<ObservationRecord> points_;
  Layout layout_ = Layout::kFreeFormat;
  std::string otherLayout_;  ///< the sign that a file of lines of x and y is of another layout
  int nextBank_ = 0;         ///< the line of the BANK line after the first, if one was met
};

void weighAndExclude(Source& source, Listing& listing) {
  for (ObservationRecord& point : source.points) {
    point.excluded = EXCLD(point.x, source.excludedLimits);
    // An excluded point needs a weight all the same, but no word about it.
    const double weight = WGHTLS::weight(source.weighting, point.x, point.observed, point.sigma,
                                         point.excluded ? nullptr : &listing);
    if (!(weight >= 0 && fitsReal(weight))) {
      stopRun("the observation at " + field::free(point.x) + " has an impossible weight");
    }
    point.weight = static_cast<Real>(weight);
  }
}

/// Points beyond the range on L RTYP get no peaks of their own, only the tails of those within it,
/// so they pull the fit towards the background.
void warnOfPointsOutsideRange(const Source& source, int index, Listing& listing) {
  const auto outside = [&](const ObservationRecord& point) {
    return !point.excluded && !source.instrument.holds(point.x);
  };
  const auto count = std::ranges::count_if(source.points, outside);
  if (count == 0) return;
  ERRMES(listing, Message::kWarning, Action::kPrint,
         "source" + field::I(index + 1, 3) + " has" + field::roomyI(count, 8) +
             " points outside the range on its L RTYP card, where no reflection is made: exclude "
             "them with L EXCL, or widen the range");
}

}  // namespace

std::optional<ObservationRecord> QPRIN(InputFile& /*file*/) { return std::nullopt; }

void INOBPD(Source& source, int index, bool calculateOnly, FileTable& files, Listing& listing) {
  if (calculateOnly) {
    source.points = pointsOfRange(source.instrument, listing);
  } else {
    if (source.weighting == WeightingScheme::kAsRead &&
        givesCountsAlone(source.observationLayout)) {
      stopRun("source" + field::I(index + 1, 3) +
              ": L WGHT 2 takes the weights from the observation file, but layout " +
              std::to_string(source.observationLayout) +
              " gives counts alone: use L WGHT 3, whose esds follow from the counts, or a file "
              "of layout 1 with the weights in its third column");
    }
    const auto file = files.openInput({index == 0 ? "Observations file" : "Next obs file", ".DAT"});
    source.points = PointReader(*file, source, listing)
                        .read(static_cast<Layout>(source.observationLayout), index + 1);
  }
  if (source.points.empty() && calculateOnly) {
    const Instrument& range = source.instrument;
    stopRun("the range on the L RTYP card of source" + field::I(index + 1, 3) +
            " holds no point to calculate: its maximum " + field::free(range.maximum) +
            " lies below its minimum " + field::free(range.minimum));
  }
  if (source.points.empty()) {
    throw RunStopped(
        " Failed to find any datapoints in that file\n"
        " Check the file and L OTYP card ... stopping");
  }
  weighAndExclude(source, listing);
  warnOfPointsOutsideRange(source, index, listing);
}

}  // namespace talvex
