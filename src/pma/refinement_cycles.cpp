#include "pma/refinement_cycles.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "lib/io/characters.h"
#include "lib/io/fields.h"
#include "lib/io/platform.h"
#include "lib/lsq/constraint_cards.h"
#include "lib/lsq/constraint_geometry.h"
#include "pr/extraction/overlap_groups.h"
#include "pr/model/apply_shifts.h"
#include "pr/model/calculated_profile.h"
#include "pr/setup/reflection_list.h"
#include "pr/setup/variable_setup.h"

namespace talvex {
namespace {

int pointCount(const Run& run) {
  int count = 0;
  for (const Source& source : run.sources) count += countOf(source.points);
  return count;
}

void checkEnoughPoints(const Run& run) {
  int fitted = 0;
  for (const Source& source : run.sources) {
    for (const ObservationRecord& point : source.points) fitted += point.excluded ? 0 : 1;
  }
  if (fitted <= run.variables.basicCount()) {
    stopRun(std::to_string(fitted) + " points are too few for " +
            std::to_string(run.variables.basicCount()) +
            " basic variables - vary less or exclude less");
  }
}

/// Stops the run at a point where the profile of `phase` came out as no number. A point far
/// beyond the range of the reflections is more likely a file misread than a model gone wrong.
[[noreturn]] void stopAtProfileNotFinite(const Source& source, int phase, int index,
                                         const ObservationRecord& point) {
  const auto number = &point - source.points.data() + 1;
  const std::string where = "the calculated profile of phase " + std::to_string(phase + 1) +
                            " in source " + std::to_string(index + 1) +
                            " is not finite at its point " + std::to_string(number) +
                            ", x = " + field::free(point.x);
  if (!source.instrument.holds(point.x)) {
    stopRun(where +
            ", outside the range on its L RTYP card - check that the observation file "
            "has the layout that L OTYP gives, and its abscissae");
  }
  stopRun(where + " - check its scales, temperature factors and background");
}

/// A peak is calculated only in the window that it had at the start. Once all the peaks of a phase
/// have left theirs nothing depends on the positions, and the cycles settle on a meaningless fit.
void checkPeaksRemain(const Run& run) {
  for (int phase = 0; phase < countOf(run.phases); ++phase) {
    for (int source = 0; source < countOf(run.sources); ++source) {
      const PeakSetting setting = run.peakSetting(phase, source);
      const auto remains = [&](const Reflection& reflection) {
        const std::optional<Peak> peak = peakOf(reflection, *run.sources[source].position, setting);
        return peak && peak->centre.position >= reflection.window.low &&
               peak->centre.position <= reflection.window.high;
      };
      if (std::ranges::any_of(reflectionsIn(run.phases[phase], source), remains)) continue;
      stopRun(
          "refinement has diverged: the shifts of ZERO, PKCN or the cell have taken every peak "
          "of phase " +
          std::to_string(phase + 1) + " in source " + std::to_string(source + 1) +
          " out of its window");
    }
  }
}

/// No cycle follows the last shifts to show whether they have left anything to start again from.
void checkLastShifts(Run& run) {
  for (const Phase& phase : run.phases) {
    measureBonds(phase.crystal, phase.geometry, Action::kStop, run.listing);
  }
}

/// What a cycle's shifts may change, of a phase, of a phase in a source and of a source. The
/// reflections are among them for the widths and intensities that some phases refine, and for the
/// satellites that follow the propagation vector.
auto changedByShifts(Phase& phase) {
  return std::tie(phase.crystal, phase.magnetism, phase.scale, phase.reflections);
}
auto changedByShifts(PhaseInSource& pair) {
  return std::tie(pair.peakFunction, pair.centre, pair.temperatureFactor, pair.texture,
                  pair.extinction);
}
auto changedByShifts(Source& source) {
  return std::tie(source.instrument, source.scale, source.background, source.monochromator,
                  source.absorption);
}

/// A copy of what the shifts may change, taken before them.
template <class Owner>
using KeptValues = decltype(std::apply([](auto&... values) { return std::tuple(values...); },
                                       changedByShifts(std::declval<Owner&>())));

/// Kept so that shifts which leave a model that no cycle can go on from can be taken back.
class ModelValues {
 public:
  explicit ModelValues(Run& run) {
    for (Phase& phase : run.phases) {
      phases_.emplace_back(changedByShifts(phase));
      for (PhaseInSource& pair : phase.sources) pairs_.emplace_back(changedByShifts(pair));
    }
    for (Source& source : run.sources) sources_.emplace_back(changedByShifts(source));
  }

  void restore(Run& run) const {
    auto pair = pairs_.begin();
    for (int p = 0; p < countOf(run.phases); ++p) {
      changedByShifts(run.phases[p]) = phases_[p];
      for (PhaseInSource& each : run.phases[p].sources) changedByShifts(each) = *pair++;
    }
    for (int s = 0; s < countOf(run.sources); ++s) changedByShifts(run.sources[s]) = sources_[s];
  }

 private:
  std::vector<KeptValues<Phase>> phases_;
  std::vector<KeptValues<PhaseInSource>> pairs_;  ///< of each phase in turn
  std::vector<KeptValues<Source>> sources_;
};

/// Lines kept back until it is known that they belong to a cycle that stands.
struct HeldLines final : public TextOutput {
  void line(std::string_view text = {}) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

void writeLines(const std::vector<std::string>& lines, TextOutput& file) {
  for (const std::string& text : lines) file.line(text);
}

/// How many cycles the user wants added, if any.
std::optional<int> askForMoreCycles(Terminal& terminal) {
  if (!askYesOrNo(terminal, " More cycles (Y/N)?")) return std::nullopt;
  terminal.prompt(" How many more? ");
  const std::string count = terminal.answer();
  return std::max(CardReader(count, 1).RDINTG().value, 0);
}

}  // namespace

RefinementCycles::RefinementCycles(Run& run)
    : run_(run),
      control_(run.control),
      store_(pointCount(run), countOf(run.phases), run.variables.variableCount()),
      sums_(countOf(run.phases), run.variables.variableCount()),
      byBasic_(run.variables.basicCount()),
      output_(run),
      possiblePeaks_(run),
      geometry_(run.slackOptions, run.variables, run.listing),
      sparse_(std::ranges::any_of(
          run.phases, [](const Phase& phase) { return phase.is(RefinementType::kCAIL); })) {
  for (const Phase& phase : run.phases) sharedFactors_.emplace_back(phase);
  if (control_.calculateOnly) return;
  checkEnoughPoints(run);
  if (run.phases.front().is(RefinementType::kDILS)) damped_.emplace(run);
}

std::optional<NormalMatrix> RefinementCycles::runAll() {
  control_.cycle = control_.firstCycle - 1;
  while (!control_.done) {
    ARE_WE_DONE_YET();
    runCycle();
  }
  control_.lastCycle = control_.cycle;
  output_.close();
  if (!control_.calculateOnly) checkLastShifts(run_);
  return std::move(matrix_);
}

/// Decides whether the cycle about to run is the final one.
void RefinementCycles::ARE_WE_DONE_YET() {
  Terminal& terminal = run_.listing.terminal();
  const int coming = control_.cycle + 1;
  if (coming == control_.lastCycle && run_.phases[run_.phaseInMemory].iteratesIntensities()) {
    const std::optional<int> more = askForMoreCycles(terminal);
    control_.done = !more;
    control_.lastCycle = truncated(std::min(1.0 * coming + more.value_or(0), 1e9));
  } else if (coming >= control_.lastCycle) {
    control_.done = true;
  } else if (largestShift_ && *largestShift_ < control_.convergence) {
    // Such intensities go on changing after the least-squares variables have settled.
    control_.done = std::ranges::none_of(run_.phases, &Phase::iteratesIntensities);
    if (!control_.done) terminal.line("  LSQ variables converged, continuing for ints");
  }
}

void RefinementCycles::runCycle() {
  const double start = platform::clockSeconds();
  Terminal& terminal = run_.listing.terminal();
  terminal.line(" >>> Starting cycle " + field::roomyI(++control_.cycle, 4));

  const bool seeding =
      control_.inFirstCycle() && std::ranges::any_of(run_.phases, &Phase::needsSeeding);
  startsExtraction_ = seeding;
  matrix_.reset();
  if (!control_.inFirstCycle()) renewAngleRelations(run_);
  if (!control_.calculateOnly && !seeding) matrix_ = MATSET(run_.variables.basicCount());
  fit_.assign(run_.sources.size(), {});

  lookAheadToLaterPhases();
  for (int phase = 0; phase < countOf(run_.phases); ++phase) {
    terminal.line(" Processing phase " + field::I(phase + 1, 1));
    PHMOVE(run_, phase);
    if (!run_.phases[phase].geometry.constraints.empty()) {
      control_.print.slackConstraints =
          GEOMCO::printControl(run_.cards.phases[phase].instructions, run_.listing);
    }
    passOverPoints(phase);
    addSlackConstraints(phase);
  }
  const double esdFactor = combineChiSquared();
  if (matrix_) solveAndShift(esdFactor);
  PHMOVE(run_, 0);

  run_.listing.both(" Time in seconds for this cycle: " +
                    field::F(platform::clockSeconds() - start, 8, 2));
  if (damped_) damped_->report();
}

/// A phase that takes its intensities from the counts must leave the later phases their part of
/// them, so it has to know their peaks as they are now, before they have had their turn.
void RefinementCycles::lookAheadToLaterPhases() {
  const auto taker = std::ranges::find_if(run_.phases, [this](const Phase& phase) {
    return takesObservedIntensities(phase, control_.inFirstCycle());
  });
  const int firstLater = static_cast<int>(taker - run_.phases.begin()) + 1;
  for (int phase = firstLater; phase < countOf(run_.phases); ++phase) {
    store_.STORER_REWIND();
    for (int source = 0; source < countOf(run_.sources); ++source) {
      CALPRD profile(run_, phase, source);
      for (const ObservationRecord& point : run_.sources[source].points) {
        if (point.excluded) continue;
        store_.read(sums_);
        sums_.byPhase[phase] = profile.peakSum(point.x, sums_.byVariable);
        store_.write(sums_);
      }
    }
  }
}

void RefinementCycles::passOverPoints(int index) {
  Phase& phase = run_.phases[index];
  std::vector<ObservedIntensity> intensities(phase.reflections.size());
  // Freeing the overlaps costs a product for every two peaks at a point, so it is done only in a
  // cycle whose esds are listed or written; the others keep those of each peak alone, which no one
  // sees. A DILS phase writes the esds of its own matrix, but lists these.
  const bool esdsSeen = control_.done || control_.inFirstCycle() || startsExtraction_ ||
                        control_.fires(control_.print.reflections);
  std::optional<IntensityNormalMatrix> overlaps;
  if (phase.iteratesIntensities() && esdsSeen) overlaps.emplace(phase);
  output_.beginPass(index);
  store_.STORER_REWIND();
  sharedFactors_[index].beginPass(phase);
  for (int source = 0; source < countOf(run_.sources); ++source) {
    passOverSource(index, source, intensities, overlaps ? &*overlaps : nullptr);
  }
  if (overlaps) overlaps->freeOverlaps(intensities);

  // A phase before the last knows only the fit of the cycle before.
  if (index + 1 == countOf(run_.phases) && !control_.calculateOnly) {
    const ProfileSums total = ESDFIX(fit_);
    const int freedom = total.count - run_.variables.basicCount();
    if (freedom > 0) chiSquared_ = total.weightedSquares / freedom;
  }
  scaleEsds(intensities, chiSquared_);
  takeObservedIntensities(phase, intensities, control_.inFirstCycle());
  if (control_.inFirstCycle() && takesObservedIntensities(phase, true)) startsExtraction_ = true;
  if (startsExtraction_ || control_.fires(control_.print.reflections)) {
    GOF::listIntensities(phase, intensities, run_.listing);
  }
  GOF::listIntensityFactors(run_, index, intensities);
  if (index + 1 == countOf(run_.phases)) {
    GOF::listProfileFactors(fit_, run_.variables.basicCount(), run_.listing);
  }
}

void RefinementCycles::passOverSource(int phase, int index,
                                      std::span<ObservedIntensity> intensities,
                                      IntensityNormalMatrix* overlaps) {
  using enum STORER::Derivatives;
  Source& source = run_.sources[index];
  const bool lastPhase = phase + 1 == countOf(run_.phases);
  const bool knowsOtherPhases =
      !control_.inFirstCycle() || takesObservedIntensities(run_.phases[phase], true);
  CALPRD profile(run_, phase, index, &sharedFactors_[phase]);

  for (ObservationRecord& point : source.points) {
    if (point.excluded) {
      output_.excludedPoint(index, point);
      continue;
    }
    store_.read(sums_, phase == 0 ? kLeftOut : kCarried);
    if (phase == 0) {
      std::ranges::fill(sums_.byVariable, 0);
      sums_.background =
          BACKPR::value(source.background, source.instrument, point.x, sums_.byVariable);
    }
    sums_.byPhase[phase] = profile.peakSum(point.x, sums_.byVariable);
    const double calculated = sums_.background + sums_.peaksUpTo(phase);
    if (!fitsReal(calculated)) stopAtProfileNotFinite(source, phase, index, point);
    store_.write(sums_, lastPhase ? kLeftOut : kCarried);

    if (lastPhase) {
      if (control_.calculateOnly) point.observed = static_cast<Real>(calculated);
      fit_[index].add(point.observed, calculated, sums_.background, point.weight);
      addObservation(point, calculated, profile);
    }
    if (!profile.contributions().empty()) {
      shareObservation(profile.contributions(), point.observed, point.weight, sums_.background,
                       knowsOtherPhases ? sums_.peaks() : sums_.byPhase[phase], intensities);
      if (overlaps) overlaps->add(profile.contributions(), point.weight);
    }
    output_.fittedPoint(index, point, sums_.background, calculated, byBasic_, profile);
  }
}

void RefinementCycles::addObservation(const ObservationRecord& point, double calculated,
                                      const CALPRD& profile) {
  RELATE(run_.variables, sums_.byVariable, byBasic_);
  if (!matrix_) return;
  const double difference = point.observed - calculated;
  const double rootWeight = std::sqrt(double{point.weight});
  if (sparse_) {
    matrix_->MATTOS(byBasic_, rootWeight, difference);
  } else {
    matrix_->MATTOT(byBasic_, rootWeight, difference);
  }
  if (damped_) damped_->addPoint(profile.contributions(), byBasic_, point.weight, difference);
}

void RefinementCycles::addSlackConstraints(int index) {
  Phase& phase = run_.phases[index];
  RFACS::clear(phase.slack);
  geometry_.add(phase.geometry, phase.crystal, control_.fires(control_.print.slackConstraints),
                matrix_ ? &*matrix_ : nullptr, phase.slack);
  if (matrix_) PAWLS(run_, index, *matrix_);
}

/// Lists chi squared of the profile together with the slack constraints of every phase. Returns the
/// factor that turns the inverse matrix into variances.
double RefinementCycles::combineChiSquared() {
  SlackConstraintCounts slack;
  for (const Phase& phase : run_.phases) slack += phase.slack;
  const auto& geometric = slack.of(SlackConstraintCounts::Type::kGeometric);
  if (run_.slackOptions.constraintsOnly && geometric.count > 0) {
    return geometric.weightedSquares / geometric.count;
  }
  const ProfileSums total = ESDFIX(fit_);
  const int freedom = total.count - run_.variables.basicCount();
  RFACS::printCombined(slack, total.weightedSquares, freedom, run_.listing);
  return RFACS::combinedChiSquared(slack, total.weightedSquares, freedom);
}

void RefinementCycles::solveAndShift(double esdFactor) {
  const LsqParameterTable& variables = run_.variables;
  const ProfileSums total = ESDFIX(fit_);
  const ModelValues before(run_);

  if (damped_) damped_->takeBasicEquations(*matrix_);
  MATINV(*matrix_, variables, run_.vocabulary, run_.listing);
  // Every esd, the cell's among them, takes the one factor that the slack constraints share in.
  LsqSolution solution = MATSHF(*matrix_, esdFactor, variables, run_.vocabulary);
  // The extracted intensities' esds are those of the profile alone, whose block they come from.
  if (damped_) {
    damped_->solve(total.count, total.weightedSquares / (total.count - variables.basicCount()),
                   solution.shifts);
  }
  // Opened, when it is due, where the listing has always said so: before the shifts are listed.
  TextOutput* file = variables.variables.empty() ? nullptr : output_.refinedValues();
  HeldLines values;
  try {
    largestShift_ = APSHPR(run_, *matrix_, solution, &values);
    // What the next cycle would meet first, or what the files would hold.
    checkPeaksRemain(run_);
    possiblePeaks_.require(run_);
  } catch (const RunStopped& stop) {
    before.restore(run_);
    withdrawShifts(stop.what());
    return;
  }
  if (file != nullptr) writeLines(values.lines, *file);
  latestValuesWritten_ = file != nullptr;
  latestValues_ = std::move(values.lines);
}

/// Takes back the shifts of the cycle running, which have made the model impossible (a width or a
/// cell that cannot be, a value that is no number, no peak left in its window), and makes it the
/// last: the run ends with the values that the cycle ran with, the last whose shifts stood.
void RefinementCycles::withdrawShifts(const std::string& reason) {
  const int cycle = control_.cycle--;
  control_.done = true;
  const std::string kept = "the values that cycle " + std::to_string(cycle) + " ran with" +
                           (control_.cycle < control_.firstCycle ? ", the starting ones" : "");
  run_.listing.line("\n The shifts of cycle " + std::to_string(cycle) +
                    " are taken back: every parameter is back at " + kept + ".");
  // The refined-values file gets the lines that it would have had from a run that ended there.
  // It is asked for as at the end of any run that refines, even when the first cycle's shifts are
  // taken back and it has no lines, so that answers given in advance stay with their questions.
  if (!run_.variables.variables.empty()) {
    TextOutput* const file = output_.refinedValues();
    if (file != nullptr && !latestValuesWritten_) writeLines(latestValues_, *file);
  }
  stopReason_ = reason + "\n The shifts of cycle " + std::to_string(cycle) +
                " would leave a model that no cycle can go on from, so they were not applied: "
                "the new crystal data file and the refined-values file hold " +
                kept + ".";
}

}  // namespace talvex
