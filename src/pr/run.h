#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "lib/lsq/parameter_names.h"
#include "lib/lsq/run_control.h"
#include "lib/lsq/shifts.h"
#include "lib/lsq/variables.h"
#include "pr/phase.h"
#include "pr/source.h"

namespace talvex {

/// Everything that one run knows.
struct Run {
  Run(Listing& listing, FileTable& files) : listing(listing), files(files) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Listing& listing;
  FileTable& files;

  CardStore cards;
  RunControl control;
  SlackOptions slackOptions;
  int NFFT = 1;
  std::vector<Source> sources;
  std::vector<Phase> phases;
  /// The phase being worked on, from 0. Its refinement type decides what a cycle offers at its end.
  int phaseInMemory = 0;

  LsqVocabulary vocabulary;
  FixAndConstraintLists requests{vocabulary, listing};
  FudgeFactors fudges;
  LsqParameterTable variables;

  /// What the peak shape of a phase in a source works from.
  PeakSetting peakSetting(int phase, int source) const {
    const PhaseInSource& pair = phases[phase].sources[source];
    return {pair.peakFunction,
            sources[source].instrument,
            pair.centre,
            phases[phase].crystal.cell,
            NFFT,
            phase,
            source};
  }
};

/// Chooses the phase that is worked on. Every phase stays in memory, so nothing is copied.
inline void PHMOVE(Run& run, int phase) { run.phaseInMemory = phase; }

/// A reflection as the peak shapes see it with the parameters as they are now; nothing when it has
/// no Bragg angle.
inline std::optional<Peak> peakOf(const Reflection& reflection, const PeakPosition& position,
                                  const PeakSetting& setting) {
  const std::optional<PeakCentre> centre =
      position.locate(setting.instrument, setting.centre, reflection.indices,
                      VCTMOD(setting.cell.reciprocal, reflection.indices));
  if (!centre) return std::nullopt;
  Peak peak{reflection.indices, reflection.satelliteSign != 0, *centre};
  for (int w = 0; w < kMaxOwnWidths; ++w) {
    if (reflection.widths[w].refined()) peak.ownWidths[w] = reflection.widths[w].value;
  }
  return peak;
}

}  // namespace talvex
