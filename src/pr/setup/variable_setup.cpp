/*
 * Turns the parameters of a run into least-squares variables. A vocabulary of words and codes is
 * built first, since the request cards are read against it; fixes and constraints from symmetry,
 * switched-off corrections and cards then gather in the run's requests. From these the variable
 * table is made, and its numbers are written back into the parameters. Between cycles the table
 * can be made afresh for the angles of magnetic moments, without numbering the parameters again.
 */
#include "pr/setup/variable_setup.h"

#include <algorithm>
#include <cmath>

#include "lib/lsq/request_cards.h"
#include "lib/lsq/structure_parameters.h"
#include "lib/magnetic/magnetic_parameters.h"
#include "lib/magnetic/moment_constraints.h"
#include "pr/model/parameters.h"

namespace talvex {
namespace {

using namespace family;

// A code gives family, genus, species, phase and source in that order. Those left out here keep
// their defaults, as these words are registered once for the whole run and not for one phase or
// source.
std::vector<LsqWord> profileWords() {
  return {
      {"PKFN", {kPeak}},
      {"FAM4", {kReflection}},
      {"FAM6", {kSource}},
      {"EXTN", {kPhase, 1, kExtinction}},
      {"PROR", {kPhase, 1, kPreferredOrientation}},
      {"SPHA", {kPhase, 1, kPhaseScale}},
      {"ZERO", {kPeak, kZeroPoint}},
      {"PKCN", {kPeak, kPeakCentre}},
      {"INTS", {kReflection, kIntensity}},
      {"SIGS", {kReflection, kFirstWidth}},
      {"GAMS", {kReflection, kSecondWidth}},
      {"SCAL", {kSource, kScaleGenus, kSourceScale}},
      {"ABSC", {kSource, kAbsorption}},
      {"BACK", {kSource, kBackground}},
  };
}

/// The words of the peak shape that one phase has in one source (both numbered from 1).
std::vector<LsqWord> peakWords(const ShapeDeclaration& shape, int phase, int source) {
  std::vector<LsqWord> words;
  if (shape.hasMonochromator) {
    words.push_back({"TTHM", {kSource, kScaleGenus, kMonochromator, 0, source}});
  }
  int genus = kFirstShapeParameter;
  for (const ShapeDeclaration::Parameter& parameter : shape.parameters) {
    // Species 0 is the parameter itself and its coefficients count from 1. If the second parameter
    // has two coefficient words, its genus is kFirstShapeParameter + 1 and the three words get
    // species 0, 1 and 2.
    ParameterCode code{kPeak, genus++, 0, phase, source};
    words.push_back({parameter.word, code});
    for (const std::string& word : parameter.coefficientWords) {
      ++code.species;
      words.push_back({word, code});
    }
  }
  return words;
}

PhaseNames namesIn(const Crystal& crystal) {
  PhaseNames names;
  std::vector<bool> named(crystal.factors.labels.size());
  for (const Atom& atom : crystal.atoms) {
    names.atoms.push_back(atom.name);
    // A scattering factor is entered once, under the first atom that uses it. For atoms with
    // factors O, O and PB, the entries get genus 1 and 3. The atom's name must be added before
    // this, because the genus is the count of names so far.
    if (named[atom.factor]) continue;
    named[atom.factor] = true;
    names.factors.push_back(
        {crystal.factors.labels[atom.factor], {kAtom, countOf(names.atoms), kScattering}});
  }
  return names;
}

NPACK packingOf(const Run& run) {
  constexpr int kMostBackgroundValues = 100;
  int genera = kPeakCentre + kMaxPeakParameters;
  int species = kMostBackgroundValues;
  for (const Phase& phase : run.phases) {
    genera = std::max(genera, countOf(phase.crystal.atoms));
    // Reflection numbers need far more room than background terms, so one phase with refined
    // intensities or widths raises the species limit for the whole run.
    if (phase.refinesIntensities() || phase.refinesWidths()) species = kMaxReflections;
  }
  return NPACK({kSource, genera, species, countOf(run.phases), countOf(run.sources)});
}

/// Finds the run's parameters and registers the words for them.
void LSETPR(Run& run) {
  LsqVocabulary& vocabulary = run.vocabulary;
  vocabulary.parameters = RUNPAR(run);
  vocabulary.packing = packingOf(run);
  vocabulary.multiphase = run.cards.hasSourceSection();
  VOCAB(vocabulary, structureWords(), run.listing);
  VOCAB(vocabulary, profileWords(), run.listing);
  for (int p = 0; p < countOf(run.phases); ++p) {
    const Phase& phase = run.phases[p];
    // Names are appended in phase order, so a phase's place in this list matches its place in the
    // run. A second call on the same vocabulary would append them again.
    vocabulary.phases.push_back(namesIn(phase.crystal));
    for (int s = 0; s < countOf(run.sources); ++s) {
      VOCAB(vocabulary, peakWords(phase.sources[s].shape->declare(), p + 1, s + 1), run.listing);
    }
  }
}

/// Fixes the corrections that the cards leave without effect, and so without a derivative.
void fixSwitchedOff(Run& run, int phase, int source) {
  // Takes phase and source counted from 0, as the enclosing function does, and adds 1 to both for
  // the code.
  const auto fixIf = [&](bool switchedOff, int family, int genus, int species) {
    if (!switchedOff) return;
    run.requests.FIXKK({family, genus, species, phase + 1, source + 1}, Origin::kSwitchedOff);
  };
  const PhaseInSource& pair = run.phases[phase].sources[source];
  fixIf(pair.texture.type != 1, kPhase, 1, kPreferredOrientation);
  fixIf(pair.extinction.coefficient.value == 0, kPhase, 1, kExtinction);
  // What follows belongs to the source whatever the phase, so the pass for the first phase deals
  // with it once.
  if (phase > 0) return;
  const Source& data = run.sources[source];
  fixIf(data.absorption.type != AbsorptionCorrection::Type::kFormula, kSource, kAbsorption, 0);
  fixIf(std::abs(data.monochromator.twoTheta.value) < 0.001, kSource, kScaleGenus, kMonochromator);
}

/// What follows for the parameters of a phase from its symmetry and its other cards.
void imposeOwnRequests(Run& run, int index) {
  Phase& phase = run.phases[index];
  CELREL(phase.crystal.symmetry, index + 1, run.requests);
  if (phase.hasStructure()) F2RELA(phase.crystal, index + 1, run.requests);
  if (phase.magnetism) {
    PROPAG::relate(phase.magnetism->propagation, phase.crystal.symmetry, index + 1, run.requests);
    MAGCNL(*phase.magnetism, phase.crystal, index + 1, run.requests, run.listing);
  }
  for (int source = 0; source < countOf(run.sources); ++source) fixSwitchedOff(run, index, source);
}

void readRequestCards(Run& run, const CardSection& cards, int phase) {
  const Qualifiers qualifiers{countOf(run.phases), countOf(run.sources), phase, 0};
  RDRELA(cards, qualifiers, run.vocabulary, run.requests, run.listing);
  FUDGIN(cards, qualifiers, run.vocabulary, run.fudges, run.listing);
  RDFV(cards, qualifiers, run.vocabulary, run.requests, run.listing);
}

/// Gathers every phase's requests and constraints. The user's come last, since a card may name a
/// parameter of any phase, and among them the first phase has the last word.
void PARSPR(Run& run) {
  // With three phases, the own requests go in for phases 3, 2 and 1, then the cards of 3, 2, the
  // source level and 1. Running either loop forwards would change which request wins.
  for (int phase = countOf(run.phases) - 1; phase >= 0; --phase) imposeOwnRequests(run, phase);
  for (int phase = countOf(run.phases) - 1; phase >= 0; --phase) {
    if (phase == 0 && run.cards.hasSourceSection()) readRequestCards(run, run.cards.sourceLevel, 0);
    readRequestCards(run, run.cards.phases[phase], phase);
  }
}

/// Nothing is refined that was not asked for.
bool DFLTPR(const ParameterCode&) { return false; }

/// Tells each parameter which variable it is, if any.
void VARSAL(Run& run) {
  // Old numbers are cleared everywhere before new ones are given, or a parameter that is no longer
  // a variable would keep pointing at one.
  for (Phase& phase : run.phases) {
    F2VAR8Z(phase.crystal);
    if (phase.magnetism) MAGVAR::clear(*phase.magnetism);
  }
  for (const ParameterCode& code : run.vocabulary.parameters) {
    if (Refinable* parameter = parameterOf(run, code)) parameter->variable = kNotRefined;
  }
  for (int variable = 0; variable < run.variables.variableCount(); ++variable) {
    const ParameterCode& code = run.variables.variables[variable].code;
    PHMOVE(run, code.phase - 1);
    // A variable lives in one of three places: a Refinable, the magnetic structure if its species
    // is kFirstSublatticePhase or more, or else the atoms. Codes count from 1, so phase 2 and
    // genus 3 in the last case mean phases[1] and index 2.
    if (Refinable* parameter = parameterOf(run, code)) {
      parameter->variable = variable;
    } else if (code.species >= kFirstSublatticePhase) {
      MAGVAR::record(*run.phases[code.phase - 1].magnetism, code.genus - 1, code.species, variable);
    } else {
      F2VAR8(run.phases[code.phase - 1].crystal, code.genus - 1, code.species, variable);
    }
  }
}

}  // namespace

void readRequests(Run& run) {
  LSETPR(run);
  PARSPR(run);
  // Checked after all the cards have been read, so that one run can list the errors of every
  // phase.
  stopOnInputErrors(run.listing, "of L RELA, L FUDG, L FIX and L VARY cards");
}

void makeVariables(Run& run) {
  PHMOVE(run, countOf(run.phases) - 1);
  // A run that only calculates leaves here with its variable table untouched, though the move to
  // the last phase has been made.
  if (run.control.calculateOnly) return;
  run.variables = VARMAK(run.vocabulary.parameters, run.requests, DFLTPR, run.listing);
  listTiedVaries(run.variables, run.requests, run.vocabulary, run.listing);
  PRIVAR(run.variables, run.vocabulary, run.listing);
  VARSAL(run);
}

void renewAngleRelations(Run& run) {
  const auto turns = [](const Phase& phase) {
    return phase.magnetism && phase.magnetism->refinesAngles();
  };
  if (std::ranges::none_of(run.phases, turns)) return;
  // The ties hold for the present angles alone. They go into a copy, since in the run's own
  // requests they would pile up from cycle to cycle.
  FixAndConstraintLists requests = run.requests;
  for (int p = 0; p < countOf(run.phases); ++p) {
    if (turns(run.phases[p])) tieAngles(*run.phases[p].magnetism, p + 1, requests);
  }
  std::vector<ParameterCode> codes;
  for (const auto& variable : run.variables.variables) codes.push_back(variable.code);
  LsqParameterTable table = VARMAK(codes, requests, DFLTPR, run.listing);
  // The numbers already stored in the parameters are not renewed, so a table of another size
  // cannot be used. If 12 variables with 10 basic ones came back with 9 basic, the old table and
  // its relations would stay in force.
  if (table.variableCount() == countOf(codes) && table.basicCount() == run.variables.basicCount()) {
    run.variables = std::move(table);
  }
}

}  // namespace talvex
