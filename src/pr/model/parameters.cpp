/*
 * Turns a parameter code, whose numbers count from 1, into a pointer to the value stored in the
 * run, and lists the codes that have one. parameterOf checks the phase and the source, then hands
 * the code to one function per family, which gives null for what the run lacks or holds fixed.
 * RUNPAR sends a PhaseWalk through each phase, and the walk finds out by trying: it offers codes
 * freely and keeps those that parameterOf answers. Atom codes are the exception: parameterOf knows
 * none of them, so the walk settles those itself.
 */
#include "pr/model/parameters.h"

#include <algorithm>

namespace talvex {
namespace {

using namespace family;

/// The element with this number, counted from 1; null when there is none.
template <class Container>
auto* numbered(Container& elements, int number) {
  // The range is tested before the indexing, so a number computed from a code may be 0 or
  // negative: of 3 elements, 3 gives the last, while 0 and 4 give null.
  return number >= 1 && number <= countOf(elements) ? &elements[number - 1] : nullptr;
}

// The first three species are stored for each source, so they are looked up before the test of the
// source. The rest belong to the phase as a whole and answer to source 1 alone, which keeps them
// from being listed once per source.
Refinable* phaseParameter(Phase& phase, const ParameterCode& code) {
  PhaseInSource& pair = phase.sources[code.source - 1];
  if (code.species == kTemperatureFactor) return &pair.temperatureFactor;
  if (code.species == kExtinction) return &pair.extinction.coefficient;
  if (code.species == kPreferredOrientation) return &pair.texture.coefficient;
  if (code.source != 1) return nullptr;
  if (code.species == kPhaseScale) return &phase.scale;
  if (code.species >= kFirstPropagation && phase.magnetism) {
    return numbered(phase.magnetism->propagation.components, code.species - kFirstPropagation + 1);
  }
  // A species below kFirstCellProduct that matched nothing above becomes a number under 1 here,
  // and so gives null.
  return numbered(phase.crystal.cell.refined, code.species - kFirstCellProduct + 1);
}

Refinable* peakParameter(PhaseInSource& pair, const PeakPosition& position,
                         const ParameterCode& code) {
  if (code.genus == kZeroPoint) return code.species == 1 ? &pair.centre.zero : nullptr;
  if (code.genus == kPeakCentre) {
    // A position that is not refinable loses only its leading coefficients: with 2 instrument
    // coefficients, species 1 and 2 are refused and species 3 is still looked up.
    if (!position.refinable() && code.species <= position.instrumentCoefficients()) return nullptr;
    return numbered(pair.centre.coefficients, code.species);
  }
  // Two lookups: the genus picks the shape parameter, kFirstShapeParameter being the first, and
  // the species picks the coefficient within it.
  auto* parameter = numbered(pair.peakFunction.parameters, code.genus - kFirstShapeParameter + 1);
  return parameter == nullptr ? nullptr : numbered(parameter->coefficients, code.species);
}

Refinable* reflectionParameter(Phase& phase, const ParameterCode& code) {
  Reflection* reflection = numbered(phase.reflections, code.species);
  if (reflection == nullptr) return nullptr;
  if (code.genus == kIntensity)
    return phase.refinesIntensities() ? &reflection->intensity : nullptr;
  if (!phase.refinesWidths()) return nullptr;
  // The bound is the size of `widths`, not the number of own widths that the peak shape declares;
  // PhaseWalk::reflections keeps to the latter.
  return numbered(reflection->widths, code.genus - kFirstWidth + 1);
}

// The angle is stored once per source but the peak shape is chosen per phase, so one phase whose
// shape has a monochromator is enough.
bool hasMonochromator(const Run& run, int source) {
  return std::any_of(run.phases.begin(), run.phases.end(), [&](const Phase& phase) {
    return phase.sources[source].shape->declare().hasMonochromator;
  });
}

Refinable* sourceParameter(Run& run, const ParameterCode& code) {
  Source& source = run.sources[code.source - 1];
  if (code.genus == kAbsorption) return numbered(source.absorption.coefficients, code.species);
  if (code.genus == kBackground) {
    // Relies on the order of the enumeration: a type placed at or before kNone has no refinable
    // background.
    if (source.background.type <= BackgroundModel::Type::kNone) return nullptr;  // a fixed table
    return numbered(source.background.values, code.species);
  }
  if (code.genus != kScaleGenus) return nullptr;
  if (code.species == kMonochromator && hasMonochromator(run, code.source - 1)) {
    return &source.monochromator.twoTheta;
  }
  return code.species == kSourceScale ? &source.scale : nullptr;
}

/// Gathers the codes of one phase's parameters, family by family.
class PhaseWalk {
 public:
  PhaseWalk(Run& run, int number, std::vector<ParameterCode>& codes)
      : run_(run), phase_(run.phases[number - 1]), number_(number), codes_(codes) {}

  void wholePhase() {
    for (int species = 1; species <= kLastPhaseSpecies; ++species) {
      for (int source = 1; source <= sourceCount(); ++source) offer(kPhase, 1, species, source);
    }
  }

  // Pushes codes without asking parameterOf, which would refuse them all. The conditions here are
  // therefore the only check on atom codes.
  void atoms() {
    if (!phase_.hasStructure()) return;
    const int lastSpecies = phase_.magnetism ? kLastAtomSpecies : kIsotropicB;
    for (int atom = 1; atom <= countOf(phase_.crystal.atoms); ++atom) {
      const bool anisotropic = phase_.crystal.atoms[atom - 1].anisotropic.has_value();
      for (int species = 1; species <= lastSpecies; ++species) {
        // An isotropic atom skips the species from kFirstAnisotropic up to, but not including,
        // kScattering.
        if (anisotropic || species < kFirstAnisotropic || species >= kScattering) {
          codes_.push_back({kAtom, atom, species, number_, 1});
        }
      }
    }
  }

  // The bounds are the largest that a peak function or a centre may have, so one loop serves both;
  // parameterOf drops the surplus.
  void peaks() {
    constexpr int kMostSpecies = std::max(kMaxCentreCoefficients, kMaxPeakCoefficients);
    for (int source = 1; source <= sourceCount(); ++source) {
      for (int genus = 1; genus < kFirstShapeParameter + kMaxPeakParameters; ++genus) {
        offerSpecies(kPeak, genus, kMostSpecies, source);
      }
    }
  }

  /// The reflections are numbered on from source to source, so their codes all have source 1.
  void reflections() {
    // Saves a walk through a long list: reflectionParameter would refuse every one of these codes.
    if (!phase_.refinesIntensities() && !phase_.refinesWidths()) return;
    for (const PhaseInSource& pair : phase_.sources) {
      // The width genera follow directly on kIntensity, so a shape with 2 own widths is offered 3
      // genera for each reflection.
      const int lastGenus = kIntensity + pair.shape->declare().ownWidths;
      for (int index = pair.firstReflection; index < pair.endReflection; ++index) {
        for (int genus = kIntensity; genus <= lastGenus; ++genus) {
          offer(kReflection, genus, index + 1, 1);
        }
      }
    }
  }

  // Runs for each phase, but parameterOf accepts source codes with phase 1 only, so later phases
  // add nothing.
  void sources() {
    for (int number = 1; number <= sourceCount(); ++number) {
      const Source& source = run_.sources[number - 1];
      offerSpecies(kSource, kScaleGenus, kMonochromator, number);
      offerSpecies(kSource, kAbsorption, countOf(source.absorption.coefficients), number);
      offerSpecies(kSource, kBackground, countOf(source.background.values), number);
    }
  }

 private:
  int sourceCount() const { return countOf(run_.sources); }

  void offer(int family, int genus, int species, int source) {
    const ParameterCode code{family, genus, species, number_, source};
    if (parameterOf(run_, code) != nullptr) codes_.push_back(code);
  }

  void offerSpecies(int family, int genus, int lastSpecies, int source) {
    for (int species = 1; species <= lastSpecies; ++species) offer(family, genus, species, source);
  }

  Run& run_;
  const Phase& phase_;
  int number_;
  std::vector<ParameterCode>& codes_;
};

}  // namespace

// The null checks also guard the family functions, which index with `code.source - 1` unchecked.
// Each phase must have an entry in `sources` for every source of the run.
Refinable* parameterOf(Run& run, const ParameterCode& code) {
  Phase* phase = numbered(run.phases, code.phase);
  const Source* source = numbered(run.sources, code.source);
  if (phase == nullptr || source == nullptr) return nullptr;
  switch (code.family) {
    case kPhase:
      return phaseParameter(*phase, code);
    case kPeak:
      return peakParameter(phase->sources[code.source - 1], *source->position, code);
    case kReflection:
      return code.source == 1 ? reflectionParameter(*phase, code) : nullptr;
    case kSource:
      return code.phase == 1 ? sourceParameter(run, code) : nullptr;
    default:
      return nullptr;
  }
}

// The order of the calls is the order of the list. A run without phases gives an empty one, even
// if it has sources.
std::vector<ParameterCode> RUNPAR(Run& run) {
  std::vector<ParameterCode> codes;
  for (int phase = 1; phase <= countOf(run.phases); ++phase) {
    PhaseWalk walk(run, phase, codes);
    walk.wholePhase();
    walk.atoms();
    walk.peaks();
    walk.reflections();
    walk.sources();
  }
  return codes;
}

}  // namespace talvex
