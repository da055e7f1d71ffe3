/*
 * Moves the variables of one refinement cycle from the least-squares solution into the run, phase
 * by phase. The changes are worked out for the variables of all phases together when ShiftPass is
 * constructed, from the values that the parameters have before the first of them moves. Each
 * variable then takes its change to the code that owns its parameter, and from there to the
 * statistics, the listing and, if there is one, the refined-values file. What rests on several
 * variables at once, as the cell does, is brought up to date after the phase's last variable.
 */
#include "pr/model/apply_shifts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lib/io/fields.h"
#include "lib/lsq/structure_parameters.h"
#include "lib/magnetic/magnetic_parameters.h"
#include "lib/magnetic/moment_constraints.h"
#include "pr/extraction/reflection_parameters.h"
#include "pr/model/parameters.h"

namespace talvex {
namespace {

using namespace family;

/// Lists the shifts of one phase: those of each atom as a block, all others as lines of a table.
class ShiftListing {
 public:
  explicit ShiftListing(Listing& listing) : listing_(listing) {}

  void add(const ParameterName& name, const ShiftControl& shift) {
    if (shift.code.family == kAtom) {
      addToBlock(name, shift);
    } else {
      addToTable(name, shift);
    }
  }

  // A block is printed only when something displaces it, so this has to be called once more after
  // a phase's last variable, or the block still pending is lost.
  void endBlock() { PRBLOK(block_, listing_); }

 private:
  void addToBlock(const ParameterName& name, const ShiftControl& shift) {
    // A block holds one atom and at most kMaxColumns shifts. Atoms count from 1 and atom_ starts
    // at 0, so the first atom also comes through here, with a block that has no columns yet.
    if (shift.code.genus != atom_ || countOf(block_.columns) == ShiftPrintBlock::kMaxColumns) {
      endBlock();
    }
    atom_ = shift.code.genus;
    block_.name = name.first;
    block_.columns.push_back({name.second, shift});
    tableHeaded_ = false;
  }

  void addToTable(const ParameterName& name, const ShiftControl& shift) {
    if (shift.code.family == kPeak) endBlock();
    if (!tableHeaded_) {
      MESS(listing_, 1,
           "Source Phase  Variable       New       Esd          Shift          Old          "
           "Shift/Esd ");
    }
    tableHeaded_ = true;
    std::string line =
        field::I(shift.code.source, 6) + field::I(shift.code.phase, 6) + " " + name.joined();
    for (const double value :
         {shift.newValue, shift.esd, shift.shift, shift.oldValue, std::abs(shift.ratio())}) {
      line += field::G(value, 14, 5);
    }
    listing_.line(line);
  }

  Listing& listing_;
  ShiftPrintBlock block_;
  int atom_ = 0;
  bool tableHeaded_ = false;
};

bool isCellProduct(const ParameterCode& code) {
  return code.family == kPhase && code.species >= kFirstCellProduct && code.species < kExtinction;
}

// These species belong to the atom family too, so callers have to ask this before they test for
// kAtom alone.
bool isMagnetic(const ParameterCode& code) {
  return code.family == kAtom && code.species >= kFirstSublatticePhase;
}

/// The atoms of one label share a scattering factor, which must be shifted only once: by the last
/// of them, which the others are tied to.
bool repeatsScatteringShift(const Crystal& crystal, const ParameterCode& code) {
  if (code.family != kAtom || code.species != kScattering) return false;
  const int factor = crystal.atoms[code.genus - 1].factor;
  // The genus counts from 1, so begin() + genus is the atom after this one. With factors 1, 2, 1
  // the first atom finds the third and is passed over; the third has nothing after it and is
  // shifted.
  return std::any_of(crystal.atoms.begin() + code.genus, crystal.atoms.end(),
                     [&](const Atom& later) { return later.factor == factor; });
}

/// Brings back a correction's coefficient that a shift took out of its range.
void keepPositive(Refinable& parameter, ShiftControl& shift, Listing& listing) {
  // Zero is out of range for preferred orientation, but extinction may be zero and is reset only
  // below it.
  const bool texture = shift.code.species == kPreferredOrientation && parameter.value <= 0;
  const bool extinction = shift.code.species == kExtinction && parameter.value < 0;
  if (!texture && !extinction) return;
  listing.line(std::string(" Reset ") + (texture ? "preferred orientation" : "extinction") +
               " parameter for phase " + std::to_string(shift.code.phase) + " and source " +
               std::to_string(shift.code.source) + " to 1e-3");
  listing.line(" It should not be less than zero!");
  parameter.value = 0.001F;
  shift.newValue = parameter.value;
}

/// The zero point and the instrument's coefficients are the source's, so the first phase's variable
/// acts for every phase that has none of its own.
void moveLaterPhases(Run& run, const ShiftControl& shift) {
  ParameterCode code = shift.code;
  const int shared = run.sources[code.source - 1].position->instrumentCoefficients();
  if (code.phase != 1) return;
  // Only the zero point and the leading peak-centre coefficients are shared. If the instrument has
  // 2 of them, species 1 and 2 pass on their change, and species 3 stays with the first phase.
  if (code.genus != kZeroPoint && (code.genus != kPeakCentre || code.species > shared)) return;
  for (code.phase = 2; code.phase <= countOf(run.phases); ++code.phase) {
    Refinable* follower = parameterOf(run, code);
    if (follower == nullptr || follower->refined()) continue;
    // Adds the change instead of copying the new value, so a phase keeps its distance from the
    // first: when that goes from 0.10 to 0.12, a follower at 0.30 goes to 0.32.
    follower->value = static_cast<Real>(follower->value + (shift.newValue - shift.oldValue));
    follower->esd = static_cast<Real>(shift.esd);
  }
}

/// Moves the satellites of a phase as its propagation vector has moved.
void REINDX(std::vector<Reflection>& reflections, const Vec3& moved) {
  // A satelliteSign of 0 leaves a reflection where it is. With a sign of -1 and a third component
  // that grows by 0.01, an index l of 1.75 becomes 1.74.
  for (Reflection& reflection : reflections) reflection.indices += reflection.satelliteSign * moved;
}

void handToOwner(Run& run, ShiftControl& shift) {
  const ParameterCode& code = shift.code;
  Phase& phase = run.phases[code.phase - 1];
  if (isMagnetic(code)) return DOMAG::shift(*phase.magnetism, shift);
  if (code.family == kPhase && code.species >= kFirstPropagation) {
    return REINDX(phase.reflections, PROPAG::shift(phase.magnetism->propagation, shift));
  }
  if (code.family == kAtom) return F2SHFT(phase.crystal, shift);
  if (isCellProduct(code)) return CELSHF(phase.crystal.cell, shift);

  Refinable* parameter = parameterOf(run, code);
  if (parameter == nullptr) {
    const bool badGenus = code.family == kSource && code.genus > kBackground;
    const std::string part = code.family > kSource ? "family" : badGenus ? "genus" : "species";
    stopOnProgramError(part + " too big in APSHPR");
  }
  if (code.family == kReflection) return FAM4PR::shift(phase.reflections[code.species - 1], shift);
  ADJUST(*parameter, shift);
  if (code.family == kPhase) keepPositive(*parameter, shift, run.listing);
  if (code.family == kPeak) moveLaterPhases(run, shift);
}

/// What the limits of a parameter apply to. The first width of a reflection keeps positive in a
/// way of its own, and takes no limits.
std::optional<LimitedValue> valueBefore(Run& run, const ParameterCode& code) {
  // Has to choose the same parameter as handToOwner does for a code, or the limits would apply to
  // a value other than the one that moves. A code without a parameter merely has no limits here;
  // it is handToOwner that stops the run.
  Phase& phase = run.phases[code.phase - 1];
  if (isMagnetic(code)) {
    const MagneticStructure& magnetism = *phase.magnetism;
    const std::optional<int> index = magnetism.magneticIndex(code.genus - 1);
    if (!index) return std::nullopt;
    return LimitedValue{magneticParameter(magnetism.atoms[*index], code.species).value};
  }
  if (code.family == kPhase && code.species >= kFirstPropagation) {
    return LimitedValue{
        phase.magnetism->propagation.components[code.species - kFirstPropagation].value};
  }
  if (code.family == kAtom) return atomValueBefore(phase.crystal, code);
  if (isCellProduct(code)) {
    return LimitedValue{phase.crystal.cell.refined[code.species - kFirstCellProduct].value};
  }
  if (code.family == kReflection && code.genus == kFirstWidth) return std::nullopt;
  const Refinable* parameter = parameterOf(run, code);
  if (parameter == nullptr) return std::nullopt;
  return LimitedValue{parameter->value};
}

void stopUnlessFinite(const ShiftControl& shift, const LsqVocabulary& vocabulary) {
  for (const double value : {shift.shift, shift.esd, shift.newValue}) {
    if (fitsReal(value)) continue;
    stopRun("refinement has diverged: the shift of " + fullName(vocabulary, shift.code) +
            " is not finite");
  }
}

/// One cycle's shifts on their way to the parameters, the listing and the refined-values file.
class ShiftPass {
 public:
  ShiftPass(Run& run, const NormalMatrix& inverse, const LsqSolution& solution,
            TextOutput* refinedValues)
      : run_(run),
        inverse_(inverse),
        solution_(solution),
        fudged_(fudgedChanges(
            run.variables, run.fudges, solution.shifts,
            [&run](const ParameterCode& code) { return valueBefore(run, code); },
            [&](int i, int j) { return basicCovariance(i, j, solution, inverse); })),
        changes_(fudged_.changes),
        refinedValues_(refinedValues) {
    for (const ParameterCode& code : fudged_.unheld) {
      ERRMES(run.listing, Message::kWarning, Action::kPrint,
             "the L FUDG limits cannot all hold: those of " + fullName(run.vocabulary, code) +
                 " are not kept in this cycle, so that the limits named before it can be");
    }
  }

  /// Shifts the variables of one phase, and then brings what follows from them into line.
  void shiftPhase(int index) {
    Crystal& crystal = run_.phases[index].crystal;
    ShiftListing shifts(run_.listing);
    bool needsHeading = countOf(run_.phases) > 1;
    bool cellShifted = false;
    for (const LsqParameterTable::Variable& variable : run_.variables.variables) {
      const ParameterCode& code = variable.code;
      // The table holds the variables of all phases, with phases counted from 1. The heading waits
      // for the first variable that gets past this line, so a phase without variables has none.
      if (code.phase != index + 1 || repeatsScatteringShift(crystal, code)) continue;
      if (needsHeading) run_.listing.line("\n Phase" + field::I(code.phase, 3) + " :");
      needsHeading = false;
      shiftVariable(variable, shifts);
      cellShifted = cellShifted || isCellProduct(code);
    }
    shifts.endBlock();
    if (auto& magnetism = run_.phases[index].magnetism) DOMAG::refresh(*magnetism);
    // Done once for the phase, when its cell products have all moved, and not from a cell that is
    // half shifted.
    if (cellShifted) {
      finishCellShifts(crystal.cell, inverse_, run_.variables, solution_.chiSquared, run_.listing);
    }
  }

  const FETSHF& statistics() const { return statistics_; }

 private:
  void shiftVariable(const LsqParameterTable::Variable& variable, ShiftListing& shifts) {
    ShiftControl shift = SHFESD(variable, solution_, inverse_);
    shift.applied = changeOf(variable, changes_);
    // Keeps a diverged shift out of the parameters. The check is repeated below because the owner
    // may change the numbers in the control.
    stopUnlessFinite(shift, run_.vocabulary);
    handToOwner(run_, shift);
    stopUnlessFinite(shift, run_.vocabulary);

    statistics_.add(shift);
    const ParameterName name = PARNAM(run_.vocabulary, shift.code);
    shifts.add(name, shift);
    if (refinedValues_ != nullptr) SUMMAR(*refinedValues_, name, shift);
  }

  Run& run_;
  const NormalMatrix& inverse_;
  const LsqSolution& solution_;
  // Has to stay declared before changes_, which refers to a vector inside it, since members are
  // initialised in order of declaration. A copy of the pass would still refer to the vector of the
  // original.
  const FudgedChanges fudged_;
  /// The changes of the basic variables, after fudge factors and limits.
  const std::vector<double>& changes_;
  TextOutput* refinedValues_;
  FETSHF statistics_;
};

}  // namespace

double APSHPR(Run& run, const NormalMatrix& inverse, const LsqSolution& solution,
              TextOutput* refinedValues) {
  if (run.control.calculateOnly) return 0;
  run.listing.line("\n\n\n\n\n  ++++++++++ Shifts in variables for cycle" +
                   field::roomyI(run.control.cycle, 3) + " ++++++++++ ");
  // Constructed once, ahead of the loop: a pass made anew for each phase would take its limits
  // from parameters that earlier phases may have moved already.
  ShiftPass pass(run, inverse, solution, refinedValues);
  for (int phase = 0; phase < countOf(run.phases); ++phase) pass.shiftPhase(phase);
  pass.statistics().print(run.control.cycle, run.listing);
  return pass.statistics().largest();
}

}  // namespace talvex
