#pragma once

#include "lib/cards/card_store.h"

namespace talvex {

/// When each optional output is wanted; see PRNCYC.
struct PrintControls {
  int points = 2;             ///< PRIN
  int reflections = 0;        ///< PRFC
  int fourier = 0;            ///< PRFO
  int profile = 0;            ///< PRPR
  int covariances = 0;        ///< PRCV
  int eigenvalues = 0;        ///< PREE
  int depositedMaterial = 0;  ///< PRDM
  int slackConstraints = 0;   ///< PRSK
  int derivatives = 0;        ///< PDER
  int refinedValues = 0;      ///< PVAL
};

/// What the I cards ask for, and how far the run has come.
struct RunControl {
  int firstCycle = 1;
  int lastCycle = 3;
  int cycle = 0;      ///< the one running, or the last one completed
  bool done = false;  ///< the cycle running is the final one
  bool calculateOnly = false;
  int correlationThreshold = 70;
  double convergence = 0.01;  ///< limit on the largest shift over esd
  PrintControls print;

  bool inFirstCycle() const { return cycle == firstCycle; }
  bool fires(int printControl) const {
    return PRNCYC(printControl, {inFirstCycle(), done || cycle == lastCycle});
  }
};

/// Reads and lists the I-card items that any least-squares run has.
RunControl IICD1(const InstructionCardValues& instructions, Listing& listing);

}  // namespace talvex
