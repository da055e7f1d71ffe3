/*
 * Writes what a cycle shows point by point, in the listing and in optional files, and hands out
 * the file of refined values. beginPass settles from the print controls what the pass writes, and
 * fittedPoint and excludedPoint act on that choice, so it must come before the points of each
 * pass. Files are opened when first wanted and stay open across passes until close.
 */
#include "pr/output/cycle_files.h"

#include <algorithm>
#include <cmath>

#include "lib/io/fields.h"

namespace talvex {

CycleOutput::CycleOutput(const Run& run) : run_(run) {}

// `asked` records the attempt, not its success, so a request that gave no file is not repeated.
// Null also comes back when the control does not fire, even if the file is already open.
OutputFile* CycleOutput::openIfFiring(OptionalFile& optional, int printControl) {
  if (!run_.control.fires(printControl)) return nullptr;
  if (!optional.asked) optional.file = run_.files.openOutput(optional.request);
  optional.asked = true;
  return optional.file.get();
}

void CycleOutput::beginPass(int phase) {
  const PrintControls& print = run_.control.print;
  listsPoints_ = run_.control.fires(print.points);
  if (listsPoints_) {
    MESS(run_.listing, 1, "Argument    Yobs     Ycalc     Diff First and last reflns");
  }
  openIfFiring(fourier_, print.fourier);
  profileOfPass_ = openIfFiring(profile_, print.profile);
  derivativesOfPass_ = openIfFiring(derivatives_, print.derivatives);
  // Phases count from 0 here: of 3, only phase 2 keeps its files, so a point gets one record per
  // cycle and not one per phase.
  if (phase + 1 < countOf(run_.phases)) profileOfPass_ = derivativesOfPass_ = nullptr;
}

void CycleOutput::fittedPoint(int source, const ObservationRecord& point, double background,
                              double calculated, std::span<const double> byBasic,
                              const CALPRD& profile) {
  if (profileOfPass_ != nullptr || derivativesOfPass_ != nullptr) {
    writeRecords(source, point, background, calculated, byBasic);
  }
  if (!listsPoints_) return;
  // Without contributions the range is empty, with the last below the first: a next reflection of
  // 5 is listed as 6 and 5.
  int first = profile.nextReflection();
  int last = first - 1;
  if (!profile.contributions().empty()) {
    const auto ends = std::ranges::minmax(profile.contributions(), {}, &Contribution::reflection);
    first = ends.min.reflection;
    last = ends.max.reflection;
  }
  listPoint(point, calculated, point.observed - calculated, first + 1, last + 1);
}

// The point still gets its record, with zeros for the calculated values and, through the empty
// span, for the derivatives.
void CycleOutput::excludedPoint(int source, const ObservationRecord& point) {
  writeRecords(source, point, 0, 0, {});
  if (!listsPoints_) return;
  run_.listing.line(" (" + field::I(1, 5) + " zeros )");
  listPoint(point, 0, 0, 0, 0);
}

void CycleOutput::writeRecords(int source, const ObservationRecord& point, double background,
                               double calculated, std::span<const double> byBasic) {
  if (profileOfPass_ != nullptr) {
    // The source is remembered from pass to pass, so going back from the last source to the first
    // also leaves a gap.
    if (profileSource_ != source) profileOfPass_->line("\n\n");
    profileSource_ = source;
    std::string line;
    for (const double value :
         {double{point.x}, background, double{point.observed}, calculated, double{point.sigma}}) {
      line += field::spacedF(value, 12, 4);
    }
    profileOfPass_->line(line);
  }
  if (derivativesOfPass_ != nullptr) {
    std::string line = " " + field::free(point.x);
    // With the root of the weight in each factor, the product of two derivatives carries the full
    // weight: weight 4 and derivative 3 give 6.
    const double rootWeight = std::sqrt(double{point.weight});
    for (int b = 0; b < run_.variables.basicCount(); ++b) {
      const double derivative = byBasic.empty() ? 0 : rootWeight * byBasic[b];
      if (!std::isfinite(derivative)) {
        stopRun("the derivative for basic variable " + std::to_string(b + 1) +
                " is not finite at " + field::free(point.x) +
                " - check the scales and the starting values");
      }
      line += " " + field::free(derivative);
    }
    derivativesOfPass_->line(line);
  }
}

void CycleOutput::listPoint(const ObservationRecord& point, double calculated, double difference,
                            int first, int last) {
  run_.listing.line(" " + field::spacedF(point.x, 12, 2) + field::spacedF(point.observed, 12, 4) +
                    field::spacedF(calculated, 12, 4) + field::spacedF(difference, 14, 4) + "  " +
                    field::I(first, 5) + "  " + field::I(last, 5));
}

TextOutput* CycleOutput::refinedValues() {
  // Must be read before openIfFiring sets `asked`, or the heading would never be written.
  const bool isNew = !values_.asked;
  OutputFile* file = openIfFiring(values_, run_.control.print.refinedValues);
  if (file != nullptr && isNew) file->line("PHASE SOURCE GENUS SPECIES NEW     ESD     SHIFT/ESD");
  return file;
}

// `asked` stays set, so a closed file is not opened again.
void CycleOutput::close() {
  for (OptionalFile* optional : {&fourier_, &profile_, &derivatives_, &values_}) {
    if (optional->file) optional->file->CLOFIL();
  }
}

}  // namespace talvex
