#pragma once

#include <string>
#include <vector>

#include "lib/lsq/request_cards.h"
#include "lib/lsq/variables.h"
#include "support/card_text.h"

namespace talvex {

/// Two phases of the atoms O1, O2, O3 and V, seen by two sources whose peak shapes have the word
/// SIGM at different genera.
struct SmallProblem : ScriptedConsole {
  SmallProblem() {
    using namespace family;
    VOCAB(vocabulary, structureWords(), listing);
    VOCAB(vocabulary,
          {{"INTS", {kReflection, kIntensity}},
           {"SCAL", {kSource, kScaleGenus, kSourceScale}},
           {"BACK", {kSource, kBackground}},
           {"SIGM", {kPeak, 3, 0, 0, 1}},
           {"V", {kPeak, 3, 2, 0, 1}},
           {"TAUF", {kPeak, 3, 0, 0, 2}},
           {"SIGM", {kPeak, 4, 0, 0, 2}}},
          listing);
    for (const int phase : {1, 2}) {
      vocabulary.phases.push_back({{"O1", "O2", "O3", "V"}, {{"O", {kAtom, 1, kScattering}}}});
      offer({kPhase, 1, 7, phase, 1});
      for (int atom = 1; atom <= 4; ++atom) offer({kAtom, atom, kLastAtomSpecies, phase, 1});
      offer({kPeak, 3, 3, phase, 1});
      offer({kPeak, 3, 1, phase, 2});
      offer({kPeak, 4, 2, phase, 2});
      offer({kReflection, kIntensity, 6, phase, 1});
      if (phase == 2) continue;
      for (const int source : {1, 2}) {
        offer({kSource, kScaleGenus, 1, 1, source});
        offer({kSource, kBackground, 3, 1, source});
      }
    }
  }

  /// Adds the parameters from species 1 up to `last`.
  void offer(const ParameterCode& last) {
    for (int species = 1; species <= last.species; ++species) {
      vocabulary.parameters.push_back({last.family, last.genus, species, last.phase, last.source});
    }
  }

  /// Reads these cards as the first phase's, and makes the variables.
  LsqParameterTable variablesFrom(const std::string& lines) {
    const CardSection cards = sectionOf(lines);
    const Qualifiers qualifiers{2, 2, 0, 0};
    RDRELA(cards, qualifiers, vocabulary, requests, listing);
    FUDGIN(cards, qualifiers, vocabulary, fudges, listing);
    RDFV(cards, qualifiers, vocabulary, requests, listing);
    return VARMAK(
        vocabulary.parameters, requests, [](const ParameterCode&) { return false; }, listing);
  }

  LsqVocabulary vocabulary;
  FixAndConstraintLists requests{vocabulary, listing};
  FudgeFactors fudges;
};

}  // namespace talvex
