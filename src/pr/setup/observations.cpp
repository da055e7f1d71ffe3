#include "pr/setup/observations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

/// The points of a calculate-only run: equal steps, or for time of flight equal ratios.
std::vector<ObservationRecord> pointsOfRange(const Instrument& instrument, Listing& listing) {
  requireStep(instrument, listing);
  const bool inRatio = instrument.type == SourceType::kTimeOfFlight;
  const double first = asGiven(instrument.minimum);
  const double last = asGiven(instrument.maximum);
  const double step = asGiven(instrument.step);
  if (step < 0) stopRun("the step on L RTYP must be positive");
  if (inRatio && first <= 0) stopRun("the smallest time of flight on L RTYP must be positive");
  if (last < first) return {};

  constexpr double kRoundingAllowance = 1 + 1e-7;
  const double steps = kRoundingAllowance * (inRatio ? std::log(last / first) / std::log1p(step)
                                                     : (last - first) / step);
  if (!(steps < kMaxPoints)) {
    stopRun("the range and step on L RTYP give more than " + std::to_string(kMaxPoints) +
            " points");
  }
  std::vector<ObservationRecord> points(static_cast<int>(steps) + 1, {.sigma = 1});
  for (int i = 0; i < countOf(points); ++i) {
    points[i].x = static_cast<Real>(inRatio ? first * std::pow(1 + step, i) : first + i * step);
  }
  return points;
}

/// Reads the points of one source from its file, checking each.
class PointReader {
 public:
  PointReader(InputFile& file, Instrument& instrument, Listing& listing)
      : file_(file), instrument_(instrument), listing_(listing) {}

  std::vector<ObservationRecord> read(Layout layout, int sourceNumber) && {
    layout_ = layout;
    switch (layout) {
      case Layout::kFreeFormat:
        while (const auto line = file_.line()) addIfPoint(*line);
        break;
      case Layout::kUnformatted:
        readUnformatted();
        break;
      case Layout::kSumFile:
        readSumFile();
        break;
      case Layout::kPlainCounts:
        readCounts(0);
        break;
      case Layout::kGsas:
        readGsas();
        break;
      case Layout::kSections:
        readSection(sourceNumber);
        break;
      default:
        while (const auto point = QPRIN(file_)) add(point->x, point->observed, point->sigma);
    }
    return std::move(points_);
  }

 private:
  /// The width of the field in front of a count that says over how many counters it is the mean.
  static constexpr int kCountersWidth = 2;

  /// Stops the run for a fault in the line, or the record of an unformatted file, read last.
  [[noreturn]] void stop(const std::string& fault) const {
    if (layout_ == Layout::kUnformatted) stopAtRecord(file_, fault);
    stopAtLine(file_, fault);
  }

  void add(double x, double observed, double sigma) {
    if (!fitsReal(x) || !fitsReal(observed) || !fitsReal(sigma)) {
      stop("a number is not finite");
    }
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

  /// Takes a line of x, y and perhaps the esd. False if it does not start with a number.
  bool addIfPoint(std::string_view line) {
    const std::optional<double> x = numberIn(takeField(line));
    if (!x) return false;
    const double observed = requiredNumber(takeField(line), "the observed value");
    const std::string_view third = takeField(line);
    if (const std::optional<double> sigma = numberIn(third)) {
      add(*x, observed, *sigma);
    } else if (third.empty() || LETTER(third[0]) != 0 || third[0] == '#' || third[0] == '!') {
      addCount(*x, observed, 1);  // at most a remark follows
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

  /// Records of ten counts at equal steps, each after `countersWidth` columns of its field.
  void readCounts(int countersWidth) {
    requireStep(instrument_, listing_);
    const double first = asGiven(instrument_.minimum);
    const double step = asGiven(instrument_.step);
    const auto numberOrZero = [&](std::string_view columns) {
      columns = withoutOuterBlanks(columns);
      return columns.empty() ? 0 : requiredNumber(columns, "a count; check the L OTYP card");
    };
    while (const auto line = file_.line()) {
      const std::string_view record(line->data(), LENG(*line, kFieldsPerRecord * kFieldWidth));
      // Blank fields at the end of a record only pad it.
      for (int column = 0; column + countersWidth < countOf(record); column += kFieldWidth) {
        addCount(first + countOf(points_) * step,
                 numberOrZero(record.substr(column + countersWidth, kFieldWidth - countersWidth)),
                 numberOrZero(record.substr(column, countersWidth)));
      }
    }
  }

  std::string readTitle() { return file_.line().value_or("").substr(0, kCardWidth); }

  void readSumFile() {
    constexpr int kSkippedLines = 3;
    const std::string title = readTitle();
    for (int i = 0; i < kSkippedLines; ++i) file_.line();
    MESS(listing_, 0, "Data file in Tolvanet sum file format:");
    MESS(listing_, 0, "Title reads: " + title);
    readCounts(kCountersWidth);
  }

  /// The word after the coefficients of the binning on a BANK line, which says what the records
  /// hold; empty for counts alone.
  static std::string_view dataType(std::string_view rest) {
    for (std::string_view field = takeField(rest); !field.empty(); field = takeField(rest)) {
      if (!numberIn(field)) return field;
    }
    return {};
  }

  /// Takes the start and the step from the BANK line, and returns the number of points it states.
  double readBankLine() {
    while (const auto line = file_.line()) {
      std::string_view rest = *line;
      if (takeField(rest) != "BANK") continue;
      std::array<std::string_view, 6> fields;  // bank, points, records, binning, start, step
      for (std::string_view& each : fields) each = takeField(rest);
      // Only equal steps of 2 theta, given as counts alone, are read.
      if (!SAID(fields[3], "CONST") && !SAID(fields[3], "CONS")) {
        stop("the BANK line gives binning " + std::string(fields[3]) +
             "; this layout reads only CONST");
      }
      if (const std::string_view type = dataType(rest); !type.empty() && !SAID(type, "STD")) {
        stop("the BANK line gives data of type " + std::string(type) +
             "; this layout reads only STD");
      }
      constexpr double kUnitsPerDegree = 100;
      const double start = requiredNumber(fields[4], "the start of the bank") / kUnitsPerDegree;
      const double step = requiredNumber(fields[5], "the step of the bank") / kUnitsPerDegree;
      if (!fitsReal(start) || !fitsReal(step)) stop("a number is not finite");
      if (step < 0 || TESTOV(1, step)) stop("the step of the bank must be positive");
      instrument_.minimum = static_cast<Real>(start);
      instrument_.step = static_cast<Real>(step);
      return numberIn(fields[1]).value_or(0);
    }
    stopRun("file " + file_.FILNOM() + " has no BANK line; check the L OTYP card");
  }

  void readGsas() {
    const std::string heading = "Data file in GSAS format, title reads: " + readTitle();
    MESS(listing_, 0, heading);
    MESS(listing_.terminal(), 0, heading);
    const double stated = readBankLine();
    readCounts(kCountersWidth);
    // Some programs pad the last record with zeros instead of blanks.
    if (!(stated > 0 && countOf(points_) - stated < kFieldsPerRecord)) return;
    while (countOf(points_) > stated && points_.back().observed == 0) points_.pop_back();
  }

  InputFile& file_;
  Instrument& instrument_;
  Listing& listing_;
  std::vector<ObservationRecord> points_;
  Layout layout_ = Layout::kFreeFormat;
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
    const auto file = files.openInput({index == 0 ? "Observations file" : "Next obs file", ".DAT"});
    source.points = PointReader(*file, source.instrument, listing)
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
