#include "pr/setup/reflection_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "lib/cards/data_lines.h"
#include "lib/crystal/reflection_generator.h"
#include "lib/io/fields.h"
#include "lib/magnetic/satellites.h"
#include "lib/numerics/sorting.h"

namespace talvex {
namespace {

/// A value and an esd for the intensity and for each width.
constexpr int kMostValuesOnLine = 2 * (1 + kMaxOwnWidths);

/// Keeps those of the reflections offered to it that one phase can show in one source.
class ReflectionCollector {
 public:
  /// Satellites are kept up to `largestSatelliteDStar`, the limit answered at the terminal.
  ReflectionCollector(Run& run, int phase, int source, double largestSatelliteDStar)
      : largestSatelliteDStar_(largestSatelliteDStar),
        listing_(run.listing),
        source_(run.sources[source]),
        phase_(run.phases[phase]),
        shape_(*phase_.sources[source].shape),
        setting_(run.peakSetting(phase, source)),
        omitted_(phase_.omittedReflections) {
    // An L OMIT card may name any of a reflection's equivalents.
    for (const Vec3& h : phase_.omittedReflections) {
      if (const auto folded = ASUNIT(phase_.crystal.unit, phase_.crystal.symmetry, h)) {
        omitted_.push_back(folded->indices);
      }
    }
  }

  void offer(Reflection reflection) {
    if (const auto& magnetism = phase_.magnetism) {
      reflection.satelliteSign =
          MAGABS(phase_.crystal.symmetry, magnetism->propagation, reflection.indices).value_or(0);
    }
    const Vec3& h = reflection.indices;
    const double dStarLimit = 2 * source_.largestSinThetaOverLambda;
    const double dStar = VCTMOD(setting_.cell.reciprocal, h);
    if ((dStarLimit > 0 && dStar > dStarLimit) || EQVEC(omitted_, h)) return;
    if (reflection.satelliteSign != 0 && dStar > largestSatelliteDStar_) return;
    if (reflection.multiplicity == 0) {
      listing_.line("\n Reflection" + field::eachF(h, 5, 1) + " not in given unit -- IGNORED");
      return;
    }
    if (!(dStar > 0)) return;
    const std::optional<Peak> peak = peakOf(reflection, *source_.position, setting_);
    if (!peak || !inRange(peak->centre.position) || !seen_.add(h, countOf(kept_))) return;

    ERRCHK::roomForAnother(listing_, countOf(kept_), kMaxReflections, Action::kStop, "reflections");
    reflection.position = static_cast<Real>(peak->centre.position);
    reflection.window = shape_.window(setting_, *peak);
    if (phase_.refinesWidths()) {
      const PeakParameters parameters = shape_.parameters(setting_, *peak);
      for (int w = 0; w < kMaxOwnWidths; ++w) {
        reflection.computedWidths[w] = static_cast<Real>(parameters.computedWidth[w]);
      }
    }
    kept_.push_back(reflection);
  }

  /// Those kept, in order of position.
  std::vector<Reflection> sorted() const {
    std::vector<Real> positions;
    for (const Reflection& reflection : kept_) positions.push_back(reflection.position);
    std::vector<Reflection> result;
    result.reserve(kept_.size());
    for (const int i : SORTX(positions)) result.push_back(kept_[i]);
    return result;
  }

 private:
  bool inRange(double position) const {
    return fitsReal(position) && source_.instrument.holds(position);
  }

  double largestSatelliteDStar_ = 0;
  Listing& listing_;
  const Source& source_;
  const Phase& phase_;
  const PeakShape& shape_;
  PeakSetting setting_;
  std::vector<Vec3> omitted_;
  ReflectionFinder seen_;
  std::vector<Reflection> kept_;
};

/// A reflection whose intensity, for want of a better start, is 1.
Reflection newReflection(const Vec3& indices, int multiplicity) {
  Reflection reflection;
  reflection.indices = indices;
  reflection.multiplicity = multiplicity;
  reflection.intensity.value = 1;
  return reflection;
}

/// Asks how far the magnetic reflections of a phase are to go in a source.
double askLargestSatelliteDStar(Run& run, int phase, int source) {
  Terminal& terminal = run.listing.terminal();
  constexpr std::string_view kQuestion = "Enter minimum d-spacing for magnetic reflections";
  Item<double> spacing;
  for (int tries = 0; !spacing.ok(); ++tries) {
    if (tries == kMostTries) stopAfterTries(kQuestion);
    spacing = CardReader(ASK(terminal, kQuestion), 1).RDREAL();
  }
  double structural = 2 * run.sources[source].largestSinThetaOverLambda;
  if (structural == 0) structural = 2 * ONCARD(run.cards.phases[phase], 'I', "SMAX").value_or(0);
  if (!(structural > 0)) return spacing.value > 0 ? 1 / spacing.value : HUGE_VAL;
  if (spacing.value * structural > 1) return 1 / spacing.value;
  terminal.line(" Smaller than structural min, setting to " + field::free(1 / structural));
  return structural;
}

/// The satellites of a phase in one source.
struct Satellites {
  const PropagationVectors& propagation;
  double largestDStar = 0;
  ConfigurationalSymmetry symmetry;
};

/// A reflection that a file names. A satellite has the multiplicity that the symmetry of k gives
/// it.
Reflection reflectionFromFile(const Crystal& crystal, const std::optional<Satellites>& satellites,
                              const Vec3& h) {
  if (satellites) {
    if (const std::optional<int> sign = MAGABS(crystal.symmetry, satellites->propagation, h)) {
      const Vec3 exact = exactSatellite(h, *sign, satellites->propagation.k());
      return newReflection(exact, MULBOX(satellites->symmetry.unit, exact));
    }
  }
  return newReflection(h, MULBOX(crystal.unit, h));
}

/// Are these indices whole numbers, as they were written?
bool areWhole(const Vec3& h) {
  // As close as the list tells two reflections apart.
  constexpr double kTolerance = 0.0001;
  return std::ranges::all_of(
      h, [](double index) { return std::abs(index - std::round(index)) <= kTolerance; });
}

/// Can a line of a reflection file name `h`: a point of the lattice, or one of its satellites?
bool namesAReflection(const Vec3& h, const std::optional<Satellites>& satellites) {
  if (areWhole(h)) return true;
  if (!satellites) return false;
  const Vec3 k = satellites->propagation.k();
  return areWhole(h - k) || areWhole(h + k);
}

/// Takes the value and esd pairs that follow the indices on a line of a reflection file.
void takeValues(Reflection& reflection, std::span<const double> values, const Phase& phase,
                int widthCount) {
  const auto take = [&](Refinable& parameter, int pair) {
    if (2 * pair < countOf(values)) parameter.value = static_cast<Real>(values[2 * pair]);
    if (2 * pair + 1 < countOf(values)) parameter.esd = static_cast<Real>(values[2 * pair + 1]);
  };
  if (phase.is(RefinementType::kRIET)) return;
  take(reflection.intensity, 0);
  // The other kinds share out the counts in proportion, and would never leave 0.
  if (reflection.intensity.value == 0 && !phase.is(RefinementType::kDILS)) {
    reflection.intensity.value = 1;
  }
  for (int w = 0; w < widthCount; ++w) {
    take(reflection.widths[w], 1 + w);
    // A width of 0 is taken from the peak function; one below it has no peak.
    if (reflection.widths[w].value < 0) {
      stopRun("width" + field::I(w + 1, 2) + " of reflection" +
              field::eachF(reflection.indices, 8, 2) + " on the reflection file is negative");
    }
  }
}

/// Offers the reflections of a file. True if its last line gives all the widths that are needed.
bool offerFromFile(Run& run, int phaseIndex, int source,
                   const std::optional<Satellites>& satellites, ReflectionCollector& collector) {
  Phase& phase = run.phases[phaseIndex];
  // An extraction rewrites the list that it read.
  const auto file = run.files.openInput({.description = "File to read h,k,l list *P" +
                                                        field::I(phaseIndex + 1, 1) + " *S" +
                                                        field::I(source + 1, 1),
                                         .extension = ".HKL",
                                         .renewal = reflectionListOf(phaseIndex, source)});
  const int widthCount = ownWidthCount(phase, source);
  const int wanted = phase.is(RefinementType::kRIET) ? 0 : kMostValuesOnLine;
  bool givesWidths = false;
  // Only the first line of the file may be a title.
  TitleLine titleLine = TitleLine::kAllowed;
  while (const auto line = RDDATA(*file, wanted, titleLine, run.listing)) {
    titleLine = TitleLine::kForbidden;
    if (line->title) phase.crystal.title = *line->title;
    if (!namesAReflection(line->indices, satellites)) {
      stopAtLine(*file, "the indices" + field::eachF(line->indices, 8, 4) +
                            " are not whole numbers, nor those of a satellite G + k or G - k");
    }
    // A satellite of a point that the lattice forbids has no intensity, and a list that the
    // program makes leaves it out; read as nuclear, it would have a structure factor at fractions.
    if (!areWhole(line->indices) &&
        !MAGABS(phase.crystal.symmetry, satellites->propagation, line->indices)) {
      run.listing.line("\n Reflection" + field::eachF(line->indices, 8, 4) +
                       " is a satellite only of points that the lattice forbids -- IGNORED");
      continue;
    }
    Reflection reflection = reflectionFromFile(phase.crystal, satellites, line->indices);
    takeValues(reflection, line->values, phase, widthCount);
    collector.offer(reflection);
    givesWidths = countOf(line->values) / 2 > widthCount;
  }
  return givesWidths;
}

void offerGenerated(Run& run, int phase, int source, ReflectionCollector& collector) {
  const Crystal& crystal = run.phases[phase].crystal;
  if (run.sources[source].largestSinThetaOverLambda == 0) {
    stopRun("the shortest time on the L RTYP card must lie above the L ZERO point");
  }
  const bool keepsAbsences = run.sources[source].reflectionInput < 0;
  ReflectionGenerators generator =
      SETGEN(crystal.unit, crystal.symmetry, crystal.cell,
             run.sources[source].largestSinThetaOverLambda, run.cards.phases[phase], run.listing);
  while (const auto next = generator.GENMUL()) {
    if (keepsAbsences || !ISPABS(crystal.symmetry, next->indices)) {
      collector.offer(newReflection(next->indices, next->multiplicity));
    }
  }
}

void offerSatellites(Run& run, int phase, const Satellites& satellites,
                     ReflectionCollector& collector) {
  const CellParameters& cell = run.phases[phase].crystal.cell;
  for (const GeneratedReflection& satellite :
       GENMAG(satellites.symmetry, cell, satellites.propagation.k(), satellites.largestDStar / 2,
              run.cards.phases[phase], run.listing)) {
    collector.offer(newReflection(satellite.indices, satellite.multiplicity));
  }
}

/// What the satellites of a phase need, if it has any. Every magnetic phase asks for their limit.
std::optional<Satellites> prepareSatellites(Run& run, int phase, int source) {
  const std::optional<MagneticStructure>& magnetism = run.phases[phase].magnetism;
  if (!magnetism) return std::nullopt;
  const double largestDStar = askLargestSatelliteDStar(run, phase, source);
  if (magnetism->propagation.isZero) return std::nullopt;
  return Satellites{magnetism->propagation, largestDStar,
                    SUBSYM(run.phases[phase].crystal, magnetism->propagation,
                           run.cards.phases[phase], run.listing)};
}

/// Starts from the computed widths wherever no file gave better ones.
void seedWidths(std::span<Reflection> reflections, bool fileGaveWidths) {
  for (Reflection& reflection : reflections) {
    for (int w = 0; w < kMaxOwnWidths; ++w) {
      Refinable& width = reflection.widths[w];
      if (!fileGaveWidths || width.value == 0) width = {reflection.computedWidths[w]};
    }
  }
}

/// Makes the reflections of a DILS phase in `source` share the intensities of the first source.
void linkToFirstSource(Phase& phase, int source, Listing& listing) {
  ReflectionFinder firstSource;
  for (int r = 0; r < phase.sources[0].endReflection; ++r) {
    firstSource.add(phase.reflections[r].indices, r);
  }
  const PhaseInSource& pair = phase.sources[source];
  for (int r = pair.firstReflection; r < pair.endReflection; ++r) {
    phase.reflections[r].link = firstSource.GETKNO(phase.reflections[r].indices, listing);
  }
}

}  // namespace

ReflectionFinder::Key ReflectionFinder::keyOf(const Vec3& indices) {
  // Indices count as equal to about 0.0001 either way. With a power of two, no short decimal or
  // simple fraction falls on the edge between two keys.
  constexpr double kKeysPerIndex = 4096;
  Key key{};
  for (int i = 0; i < 3; ++i) key[i] = std::round(indices[i] * kKeysPerIndex);
  return key;
}

std::string reflectionListOf(int phase, int source) {
  return "reflections *P" + std::to_string(phase + 1) + " *S" + std::to_string(source + 1);
}

bool ReflectionFinder::add(const Vec3& indices, int number) {
  return numbers_.try_emplace(keyOf(indices), number).second;
}

int ReflectionFinder::GETKNO(const Vec3& indices, Listing& listing) const {
  const auto found = numbers_.find(keyOf(indices));
  if (found != numbers_.end()) return found->second;
  std::string text = " Reflection ";
  for (const double index : indices) text += field::I(rounded(index), 4);
  listing.line(text + " fixed at zero as not in list for source 1");
  return Reflection::kNoLink;
}

std::span<const Reflection> reflectionsIn(const Phase& phase, int source) {
  const PhaseInSource& pair = phase.sources[source];
  return std::span(phase.reflections)
      .subspan(pair.firstReflection, pair.endReflection - pair.firstReflection);
}

int ownWidthCount(const Phase& phase, int source) {
  if (!phase.refinesWidths()) return 0;
  return std::min(phase.sources[source].shape->declare().ownWidths, kMaxOwnWidths);
}

bool readsReflectionFile(const Phase& phase, int reflectionInput) {
  const int input = std::abs(reflectionInput);
  return input == 1 || (input == 3 && phase.iteratesIntensities());
}

void INRFPD(Run& run, int phaseIndex, int source) {
  Phase& phase = run.phases[phaseIndex];
  const std::optional<Satellites> satellites = prepareSatellites(run, phaseIndex, source);
  ReflectionCollector collector(run, phaseIndex, source, satellites ? satellites->largestDStar : 0);
  bool fileGaveWidths = false;
  if (readsReflectionFile(phase, run.sources[source].reflectionInput)) {
    fileGaveWidths = offerFromFile(run, phaseIndex, source, satellites, collector);
  } else {
    offerGenerated(run, phaseIndex, source, collector);
    if (satellites) offerSatellites(run, phaseIndex, *satellites, collector);
  }
  if (satellites) SYMBAK(satellites->symmetry, run.listing);

  std::vector<Reflection> found = collector.sorted();
  if (found.empty()) {
    ERRMES(run.listing, Message::kError, Action::kStop, "no reflections found in data limits");
  }
  if (countOf(phase.reflections) + countOf(found) > kMaxReflections) {
    throw RunStopped("Too many refs, limit is 60000");
  }
  if (phase.refinesWidths()) {
    seedWidths(found, fileGaveWidths);
    if (!fileGaveWidths) phase.needsSeeding = true;
  }

  PhaseInSource& pair = phase.sources[source];
  pair.firstReflection = countOf(phase.reflections);
  phase.reflections.insert(phase.reflections.end(), found.begin(), found.end());
  pair.endReflection = countOf(phase.reflections);
  if (phase.is(RefinementType::kDILS)) linkToFirstSource(phase, source, run.listing);
}

}  // namespace talvex
